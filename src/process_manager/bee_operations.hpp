// The registry operations that the queen's tools and the background watchers use. The registry
// implements it; tests of those users put a table-driven fake in its place.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/app_error.hpp"
#include "platform/process_tree.hpp"
#include "process_manager/bee_info.hpp"
#include "project/bee_config.hpp"

namespace marplune::process_manager {

// Where the window shows a bee the queen started: beside the bee it works for, else in the project
// the queen named. Kept by the registry, so a page that loads after the spawn still knows.
struct QueenPlacement {
  std::optional<std::string> parent_bee_id;
  std::string project_id;

  bool operator==(const QueenPlacement&) const = default;
};

// Where a running bee's processes are: its root, the tree rules' root (with the bee's mark) and
// its cgroup's folder where it has one.
struct RunningTree {
  std::string bee_id;
  std::uint32_t pid = 0;
  std::optional<platform::TreeRoot> tree = {};
  std::optional<std::filesystem::path> cgroup = {};
};

class BeeOperations {
 public:
  virtual ~BeeOperations() = default;

  // Copies of every record, oldest spawn first (the queen's defaults depend on that order).
  virtual std::vector<BeeInfo> list() const = 0;
  // A copy of the oldest bee for which `wanted` holds, found without copying the others. `wanted`
  // runs under the registry's lock: it looks at the record alone and calls nothing back.
  virtual std::optional<BeeInfo> oldest_bee(const std::function<bool(const BeeInfo&)>& wanted) const {
    for (auto& bee : list()) {
      if (wanted(bee)) return std::move(bee);
    }
    return std::nullopt;
  }
  // Bee id to process id for every running bee whose pid is known.
  virtual std::unordered_map<std::string, std::uint32_t> running_pids() const = 0;
  // The same bees with where their processes are; the registry overrides this, the fallback knows
  // only each root.
  virtual std::vector<RunningTree> running_trees() const {
    std::vector<RunningTree> trees;
    for (const auto& [bee_id, pid] : running_pids()) trees.push_back({.bee_id = bee_id, .pid = pid});
    return trees;
  }
  virtual Result<BeeInfo> get_info(const std::string& bee_id) const = 0;
  // A copy of the configuration the bee was started with, which a restart respawns from. The
  // registry keeps that copy and overrides this; the fallback has only the listing record to go on.
  virtual Result<project::BeeConfig> get_config(const std::string& bee_id) const {
    auto info = get_info(bee_id);
    if (!info) return fail(std::move(info.error()));
    project::BeeConfig config;
    config.command = info->command;
    config.working_dir = info->working_dir;
    config.group = info->group;
    return config;
  }
  // The newest `count` bytes, or the whole buffer without a count.
  virtual Result<std::string> read_output(const std::string& bee_id, std::optional<std::size_t> count) const = 0;
  virtual Result<void> write(const std::string& bee_id, std::string_view bytes) = 0;
  // Replaces a bee of the same id; no channel is attached until the page attaches one.
  virtual Result<BeeInfo> spawn_without_channel(const std::string& bee_id, const std::string& name,
                                                const project::BeeConfig& config) = 0;
  // Never fails; an unknown id changes nothing.
  virtual void remove_and_kill(const std::string& bee_id) = 0;
  // The placement of a bee the queen started. The registry keeps it while a bee of that id is
  // listed, a restart under the same id included, and drops a record for an unknown id; users
  // that never read it back keep nothing.
  virtual void record_queen_placement(const std::string&, QueenPlacement) {}
  virtual std::optional<QueenPlacement> queen_placement(const std::string&) const { return std::nullopt; }
  // A bee the queen's bees work for is their orchestrator. Kept like a placement: while a bee of
  // that id is listed, across a restart under the same id.
  virtual void record_orchestrator(const std::string&) {}
  virtual bool is_orchestrator(const std::string&) const { return false; }
};

}  // namespace marplune::process_manager
