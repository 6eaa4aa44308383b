// The configuration of one bee (as stored in quab.yml, passed by the page and built by the queen's
// tools) and of a whole project file. Plain values: copying one copies everything.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/app_error.hpp"
#include "common/json_fwd.hpp"
#include "project/insertion_ordered_map.hpp"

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

  // Reads a command argument: an object with these keys (only `command` required), or an array
  // of the eight values in declared order, `type` optional. The error is the reader's message.
  static std::expected<BeeConfig, std::string> from_command_arg(const Json& value);

  bool operator==(const BeeConfig&) const = default;
};

// The largest project file read: a file of some 300,000 bees, far beyond any project, while the
// parsed tree and the reply to the page, several times the text, stay within a few hundred MB.
inline constexpr std::size_t kProjectFileLimit = std::size_t{32} << 20;

struct QuabConfig {
  std::string name;
  std::optional<std::string> icon;
  // In the file's order: the sidebar, the Ctrl+1...9 keys and a rewrite of the file follow it.
  InsertionOrderedMap<BeeConfig> bees;

  // Reads and parses the project file afresh on every call. Errors are Config errors:
  // "Failed to read <path>: <system text>" (bytes that are not UTF-8 included, "not a regular
  // file", "larger than 33554432 bytes") or "Failed to parse YAML: <reader's message>".
  static Result<QuabConfig> load_file(const std::filesystem::path& path);

  bool operator==(const QuabConfig&) const = default;
};

// The written forms: members in declared order, bees in the file's (command replies,
// "config:reloaded"), followed by "bee_order", the bees' names in that order. Linear in the number
// of bees and variables.
OrderedJson to_ordered_json(const BeeConfig& config);
OrderedJson to_ordered_json(const QuabConfig& config);
// As a generic value, whose members come out sorted (the "bee:auto-restart:" payload, tool results).
Json to_json_value(const BeeConfig& config);

}  // namespace marplune::project
