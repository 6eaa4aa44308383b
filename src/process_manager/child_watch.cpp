/*
 * Carries a bee's exit from the operating system to the page on one detached thread per spawn. The
 * thread blocks on the child, updates the shared table under its lock, then emits events with the
 * lock released. The serial ties both looks at the table to one spawn, so a watcher whose record
 * is already gone at the first look ends silently.
 */
#include "process_manager/child_watch.hpp"

#include "common/json.hpp"
#include "common/named_thread.hpp"
#include "common/page_events.hpp"
#include "process_manager/process_manager.hpp"

namespace marplune::process_manager {

Json bee_status_payload(const std::string& bee_id, BeeStatus status, std::optional<std::int32_t> exit_code) {
  Json payload = Json::object();
  payload["beeId"] = bee_id;
  payload["status"] = std::string(status_text(status));
  payload["exitCode"] = optional_to_json<Json>(exit_code);
  return payload;
}

Json auto_restart_payload(const std::string& bee_id, const std::string& name, const project::BeeConfig& config) {
  Json payload = Json::object();
  payload["beeId"] = bee_id;
  payload["name"] = name;
  payload["config"] = project::to_json_value(config);
  return payload;
}

std::expected<void, std::string> start_child_watch(ChildWatch watch) {
  const std::string thread_name = "child-watch-" + watch.bee_id;
  // The closure owns the watch, its share of the table included, so the detached thread may
  // outlive the caller.
  auto thread = start_named_thread(thread_name, [watch = std::move(watch)]() mutable { child_watch_thread(watch); });
  if (!thread) return std::unexpected(thread.error());
  thread->detach();
  return {};
}

void child_watch_thread(ChildWatch& watch) {
  const auto exit = watch.child->wait_without_reaping();
  std::optional<std::int32_t> exit_code;
  if (exit) exit_code = exit->code;
  // A failed wait leaves exit_code empty, which compares unequal to 0, so it counts as a crash
  // just as code 1 does.
  const BeeStatus status = exit_code == 0 ? BeeStatus::Stopped : BeeStatus::Crashed;

  bool recorded = false;
  {
    std::unique_lock lock(watch.table->lock);
    const auto found = watch.table->bees.find(watch.bee_id);
    if (found != watch.table->bees.end() && found->second->serial == watch.serial) {
      BeeInfo& info = found->second->info;
      info.status = status;
      info.exit_code = exit_code;
      info.pid.reset();
      recorded = true;
    }
  }
  // Only now may the pid be reused: nobody holds it any longer.
  watch.child->reap();
  watch.child.reset();
  // The status event carries no serial: sent for a removed or replaced record, it would be taken
  // for the state of a newer bee with the same id.
  if (!recorded) return;

  (void)watch.events->emit(bee_event(kBeeStatusEventPrefix, watch.bee_id),
                           bee_status_payload(watch.bee_id, status, exit_code));
  if (status == BeeStatus::Stopped) return;

  watch.sleeper->sleep_for(kAutoRestartDelay);
  {
    // A bee stopped or spawned anew during the pause is not brought back.
    std::shared_lock lock(watch.table->lock);
    const auto found = watch.table->bees.find(watch.bee_id);
    if (found == watch.table->bees.end() || found->second->serial != watch.serial ||
        found->second->info.status != BeeStatus::Crashed) {
      return;
    }
  }
  (void)watch.events->emit(bee_event(kBeeAutoRestartEventPrefix, watch.bee_id),
                           auto_restart_payload(watch.bee_id, watch.name, watch.config));
}

}  // namespace marplune::process_manager
