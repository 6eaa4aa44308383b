#include "project/bee_config.hpp"

#include "common/json.hpp"

namespace marplune::project {
namespace {

// Appends a member whose name the caller knows to be new. The ordered object's own insertion
// looks for the name among every member first, which makes a file of many bees quadratic.
void append_new_member(OrderedJson& object, std::string name, OrderedJson value) {
  auto& members = static_cast<OrderedJson::object_t::Container&>(object.get_ref<OrderedJson::object_t&>());
  members.emplace_back(std::move(name), std::move(value));
}

// Names of a hash map are distinct; a sorted value finds its place in logarithmic time anyway.
void add_variable(OrderedJson& env, const std::string& name, const std::string& value) {
  append_new_member(env, name, value);
}
void add_variable(Json& env, const std::string& name, const std::string& value) { env[name] = value; }

template <typename J>
J bee_config_json(const BeeConfig& config) {
  J env = J::object();
  for (const auto& [name, value] : config.env) add_variable(env, name, value);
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
  bees.get_ref<OrderedJson::object_t&>().reserve(config.bees.size());
  // The map's names are distinct.
  for (const auto& [name, bee] : config.bees) append_new_member(bees, name, to_ordered_json(bee));
  // The names once more, as a list: a page's object puts names that look like numbers first,
  // whatever order the file gave them.
  OrderedJson order = OrderedJson::array();
  order.get_ref<OrderedJson::array_t&>().reserve(config.bees.size());
  for (const auto& [name, bee] : config.bees) order.push_back(name);
  OrderedJson object = OrderedJson::object();
  object["name"] = config.name;
  object["icon"] = optional_to_json<OrderedJson>(config.icon);
  object["bees"] = std::move(bees);
  object["bee_order"] = std::move(order);
  return object;
}

}  // namespace marplune::project
