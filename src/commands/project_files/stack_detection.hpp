// detect_project_stack: proposes a project name and first command bees for a folder without a
// project file, from the marker files of common stacks found directly in it. It only looks at
// the folder and never fails; it does not check that the proposed programs are installed.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_table.hpp"
#include "common/json_fwd.hpp"

namespace marplune::commands {

// The largest package.json read for its scripts: real ones are kilobytes; the bound keeps a huge
// or endless file in the project from being taken whole into memory.
inline constexpr std::size_t kPackageJsonLimit = std::size_t{16} << 20;

struct DetectedBee {
  std::string name;
  std::string command;
  std::string type = "command";
  bool operator==(const DetectedBee&) const = default;
};

struct DetectedStack {
  std::string name;
  std::vector<DetectedBee> bees;
};

// What the rules look at, read from the folder once.
struct StackMarkers {
  std::optional<std::string> package_json;  // the text, when it exists and reads as UTF-8
  bool composer_json = false;
  bool artisan = false;
  bool cargo_toml = false;
  bool go_mod = false;
  bool manage_py = false;
  bool requirements_txt = false;
  bool pyproject_toml = false;
  bool gemfile = false;
  bool bin_rails = false;
  bool docker_compose_yml = false;
  bool compose_yml = false;
};

StackMarkers read_stack_markers(const std::string& dir);
// The rules in their fixed order; some apply only while nothing has been proposed yet.
std::vector<DetectedBee> propose_bees(const StackMarkers& markers);

DetectedStack detect_project_stack(const std::string& dir);
// Keys in declared order: name, bees (name, command, type).
OrderedJson to_ordered_json(const DetectedStack& stack);

void register_stack_commands(CommandTable& table);

}  // namespace marplune::commands
