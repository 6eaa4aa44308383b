#include "project/bee_config.hpp"

#include "common/json.hpp"

namespace marplune::project {
namespace {

template <typename J>
J bee_config_json(const BeeConfig& config) {
  J env = J::object();
  for (const auto& [name, value] : config.env) env[name] = value;
  J object = J::object();
  object["command"] = config.command;
  object["working_dir"] = optional_to_json<J>(config.working_dir);
  object["auto_start"] = config.auto_start;
  object["auto_restart"] = config.auto_restart;
  object["restart_when_changed"] = config.restart_when_changed;
  object["env"] = std::move(env);
  object["group"] = optional_to_json<J>(config.group);
  object["type"] = config.type;
  return object;
}

}  // namespace

OrderedJson to_ordered_json(const BeeConfig& config) { return bee_config_json<OrderedJson>(config); }

Json to_json_value(const BeeConfig& config) { return bee_config_json<Json>(config); }

OrderedJson to_ordered_json(const QuabConfig& config) {
  OrderedJson bees = OrderedJson::object();
  for (const auto& [name, bee] : config.bees) bees[name] = to_ordered_json(bee);
  OrderedJson object = OrderedJson::object();
  object["name"] = config.name;
  object["icon"] = optional_to_json<OrderedJson>(config.icon);
  object["bees"] = std::move(bees);
  return object;
}

}  // namespace marplune::project
