// Stand-ins for what the queen's tools act on: a registry held as a table of bees in spawn order,
// the shared recording sink, a notifier, a settings document, a fixed clock and a sleeper that
// only records. The registry is the one fake that matters; the rest just record what happened.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/clock.hpp"
#include "common/event_sink.hpp"
#include "mcp_tools/tool_services.hpp"
#include "process_manager/bee_operations.hpp"
#include "support/recording_sink.hpp"

namespace marplune::testing {

using process_manager::BeeInfo;
using process_manager::BeeStatus;
using project::BeeConfig;

// A registry without processes: spawn, kill and write change or check a table and are noted in a
// call log that tests compare. Public methods that touch the table or the log take the mutex, so
// the fake can be used from several threads.
class FakeBees final : public process_manager::BeeOperations {
 public:
  // Keeps the public record, the configuration and the buffered output together, so erasing a bee
  // loses all three at once.
  struct Bee {
    BeeInfo info;
    BeeConfig config;
    std::string output;
  };

  // A bee as the registry would hold it after a spawn of `config`.
  void add(std::string id, std::optional<std::string> working_dir, BeeStatus status = BeeStatus::Running,
           std::string output = {}) {
    std::lock_guard lock(mutex_);
    Bee bee;
    // The name and command are derived from the id, so "a" becomes "a-name" and "cmd-a", and
    // expected records can be written out by hand. Pids count up from 100 in the order of adding.
    bee.info = {.id = id,
                .name = id + "-name",
                .command = "cmd-" + id,
                .working_dir = working_dir,
                .status = status,
                .exit_code = std::nullopt,
                .pid = next_pid_++,
                .group = std::nullopt,
                .started_at = std::nullopt};
    bee.config.command = bee.info.command;
    bee.config.working_dir = working_dir;
    bee.output = std::move(output);
    bees_.push_back(std::move(bee));
  }
  // Takes the bee as it is, including its pid, and leaves the pid counter alone. Ids are not
  // checked for duplicates; a lookup finds the first.
  void add(Bee bee) {
    std::lock_guard lock(mutex_);
    bees_.push_back(std::move(bee));
  }

  std::vector<BeeInfo> list() const override {
    std::lock_guard lock(mutex_);
    std::vector<BeeInfo> records;
    for (const auto& bee : bees_) records.push_back(bee.info);
    return records;
  }
  // Always empty, whatever the status of the bees in the table.
  std::unordered_map<std::string, std::uint32_t> running_pids() const override { return {}; }
  Result<BeeInfo> get_info(const std::string& bee_id) const override {
    std::lock_guard lock(mutex_);
    if (const auto* bee = find(bee_id)) return bee->info;
    return fail(AppError::process_not_found(bee_id));
  }
  Result<BeeConfig> get_config(const std::string& bee_id) const override {
    std::lock_guard lock(mutex_);
    if (const auto* bee = find(bee_id)) return bee->config;
    return fail(AppError::process_not_found(bee_id));
  }
  Result<std::string> read_output(const std::string& bee_id, std::optional<std::size_t> count) const override {
    std::lock_guard lock(mutex_);
    const auto* bee = find(bee_id);
    if (bee == nullptr) return fail(AppError::process_not_found(bee_id));
    // Also guards the subtraction below: a count larger than the buffer would wrap around.
    if (!count || *count >= bee->output.size()) return bee->output;
    // Keeps the newest bytes: with 6 buffered and a count of 3 it starts at position 3. A count of
    // 0 starts at the very end, which substr allows, and gives an empty string.
    return bee->output.substr(bee->output.size() - *count);
  }
  Result<void> write(const std::string& bee_id, std::string_view bytes) override {
    std::lock_guard lock(mutex_);
    // An unknown id wins over a configured write_error, and neither failure is entered in the log.
    if (find(bee_id) == nullptr) return fail(AppError::process_not_found(bee_id));
    if (write_error) return fail(*write_error);
    calls_.push_back("write " + bee_id + " " + std::string(bytes));
    return {};
  }
  Result<BeeInfo> spawn_without_channel(const std::string& bee_id, const std::string& name,
                                        const BeeConfig& config) override {
    std::lock_guard lock(mutex_);
    // Logged before the error check, so a failed spawn still shows that it was attempted.
    calls_.push_back("spawn " + bee_id);
    if (spawn_error) return fail(*spawn_error);
    // A spawn under an id in use replaces the old record, and the new one goes to the end of the
    // list. A failed spawn has returned by now and leaves the table as it was.
    std::erase_if(bees_, [&](const Bee& bee) { return bee.info.id == bee_id; });
    // Record and configuration come from the same argument, and the output starts empty, so
    // nothing buffered survives a respawn.
    Bee bee{{.id = bee_id,
             .name = name,
             .command = config.command,
             .working_dir = config.working_dir,
             .status = BeeStatus::Running,
             .exit_code = std::nullopt,
             .pid = next_pid_++,
             .group = config.group,
             .started_at = std::nullopt},
            config,
            {}};
    bees_.push_back(bee);
    return bee.info;
  }
  void remove_and_kill(const std::string& bee_id) override {
    std::lock_guard lock(mutex_);
    // Logged whether or not the bee exists, which lets a test see a kill of an unknown id.
    calls_.push_back("kill " + bee_id);
    // Placement and orchestrator marks are kept in separate containers and outlive the kill.
    std::erase_if(bees_, [&](const Bee& bee) { return bee.info.id == bee_id; });
  }

  void record_queen_placement(const std::string& bee_id, process_manager::QueenPlacement placement) override {
    std::lock_guard lock(mutex_);
    // A later placement for the same bee replaces the earlier one.
    placements_.insert_or_assign(bee_id, std::move(placement));
  }
  std::optional<process_manager::QueenPlacement> queen_placement(const std::string& bee_id) const override {
    std::lock_guard lock(mutex_);
    const auto found = placements_.find(bee_id);
    if (found == placements_.end()) return std::nullopt;
    return found->second;
  }

  void record_orchestrator(const std::string& bee_id) override {
    std::lock_guard lock(mutex_);
    orchestrators_.insert(bee_id);
  }
  bool is_orchestrator(const std::string& bee_id) const override {
    std::lock_guard lock(mutex_);
    return orchestrators_.contains(bee_id);
  }

  // Returns a copy, so the caller can compare it while other threads go on logging.
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::optional<Bee> bee(const std::string& bee_id) const {
    std::lock_guard lock(mutex_);
    if (const auto* found = find(bee_id)) return *found;
    return std::nullopt;
  }

  // While set, each spawn fails with this error, and write_error does the same for writes to a
  // known bee. Set them before the tool runs, as the assignment does not take the mutex that the
  // readers hold.
  std::optional<AppError> spawn_error;
  std::optional<AppError> write_error;

 private:
  // The caller must already hold mutex_, which cannot be locked twice by one thread. The pointer
  // is good only under that lock, since adding or erasing a bee can move the elements.
  const Bee* find(const std::string& bee_id) const {
    for (const auto& bee : bees_) {
      if (bee.info.id == bee_id) return &bee;
    }
    return nullptr;
  }

  // Mutable so that the const lookups can lock it too.
  mutable std::mutex mutex_;
  std::map<std::string, process_manager::QueenPlacement> placements_;
  std::set<std::string> orchestrators_;
  // A vector and not a map, because the listing has to come out in the order of spawning.
  std::vector<Bee> bees_;
  std::vector<std::string> calls_;
  std::uint32_t next_pid_ = 100;
};

class FakeNotifier final : public mcp_tools::DesktopNotifier {
 public:
  std::expected<void, std::string> show(const std::string& title, const std::string& body) override {
    std::lock_guard lock(mutex_);
    // Noted before the error is returned, so a failed attempt is in the list as well.
    shown.emplace_back(title, body);
    if (error) return std::unexpected(*error);
    return {};
  }
  std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> shown;
  std::optional<std::string> error;
};

class FixedSettings final : public mcp_tools::SettingsDocumentReader {
 public:
  std::optional<std::string> read_settings_text() override {
    // Counts the reads even when there is no text to return, so a test can tell how often the
    // document was asked for.
    ++reads;
    return text;
  }
  std::optional<std::string> text;
  int reads = 0;
};

class FixedClock final : public Clock {
 public:
  explicit FixedClock(std::int64_t millis = 1'700'000'000'000) : millis(millis) {}
  // Steady time stands still at its zero point, so no interval measured with this clock ever
  // grows.
  std::chrono::steady_clock::time_point now() const override { return {}; }
  std::int64_t wall_millis() const override { return millis; }
  std::int64_t millis;
};

class RecordingSleeper final : public Sleeper {
 public:
  void sleep_for(std::chrono::milliseconds duration) override { slept.push_back(duration); }
  std::vector<std::chrono::milliseconds> slept;
};

// Everything a tool needs, wired together.
struct ToolHarness {
  // The order of the members matters: they are built from top to bottom, so the clock must come
  // before the id allocator that uses it, and services last, as it refers to the fakes above.
  // Tests change a fake after construction and the tools see the change, but services must not be
  // used once the harness is gone.
  FakeBees bees;
  RecordingSink events;
  FakeNotifier notifier;
  FixedSettings settings;
  FixedClock clock;
  RecordingSleeper sleeper;
  mcp_tools::QueenBeeIdAllocator bee_ids{clock};
  mcp_tools::ToolServices services{
      .bees = bees,
      .events = events,
      .notifier = notifier,
      .settings = settings,
      .bee_ids = bee_ids,
      .sleeper = sleeper,
  };
};

}  // namespace marplune::testing
