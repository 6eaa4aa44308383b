// The configuration of one bee (as stored in quab.yml, passed by the page and built by the queen's
// tools) and of a whole project file. Plain values: copying one copies everything.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/json.hpp"

namespace marplune::project {

struct BeeConfig {
  std::string command;
  std::optional<std::string> working_dir;
  bool auto_start = false;
  bool auto_restart = false;
  std::vector<std::string> restart_when_changed;
  std::unordered_map<std::string, std::string> env;
  std::optional<std::string> group;
  std::string type = "command";

  bool operator==(const BeeConfig&) const = default;
};

struct QuabConfig {
  std::string name;
  std::optional<std::string> icon;
  std::unordered_map<std::string, BeeConfig> bees;

  bool operator==(const QuabConfig&) const = default;
};

// The written forms: members in declared order (command replies, "config:reloaded").
OrderedJson to_ordered_json(const BeeConfig& config);
OrderedJson to_ordered_json(const QuabConfig& config);
// As a generic value, whose members come out sorted (the "bee:auto-restart:" payload, tool results).
Json to_json_value(const BeeConfig& config);

}  // namespace marplune::project
