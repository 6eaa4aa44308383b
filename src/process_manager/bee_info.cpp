/*
 * Builds both JSON forms of a bee's record through one template, so a member added there appears
 * in each of them.
 */
#include "process_manager/bee_info.hpp"

#include "common/json.hpp"

namespace marplune::process_manager {
namespace {

template <typename J>
J bee_info_json(const BeeInfo& info) {
  J object = J::object();
  // The ordered form keeps insertion order, so moving these assignments changes the order of its
  // keys.
  object["id"] = info.id;
  object["name"] = info.name;
  object["command"] = info.command;
  object["workingDir"] = optional_to_json<J>(info.working_dir);
  object["status"] = std::string(status_text(info.status));
  object["exitCode"] = optional_to_json<J>(info.exit_code);
  object["pid"] = optional_to_json<J>(info.pid);
  object["group"] = optional_to_json<J>(info.group);
  return object;
}

}  // namespace

std::string_view status_text(BeeStatus status) {
  switch (status) {
    case BeeStatus::Running: return "running";
    case BeeStatus::Stopped: return "stopped";
    case BeeStatus::Crashed: return "crashed";
  }
  // Reached only by a value outside the enumerators; without a default in the switch, compilers
  // can still warn about an unhandled one.
  return "crashed";
}

OrderedJson to_ordered_json(const BeeInfo& info) { return bee_info_json<OrderedJson>(info); }
Json to_json_value(const BeeInfo& info) { return bee_info_json<Json>(info); }

}  // namespace marplune::process_manager
