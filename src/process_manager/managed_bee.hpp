// The registry's own record of one bee and the table that holds them. Internal to the registry
// and its exit watchers; everyone else sees copies of BeeInfo.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/cgroup.hpp"
#include "platform/process_tree.hpp"
#include "platform/pty.hpp"
#include "process_manager/bee_info.hpp"
#include "process_manager/bee_input.hpp"
#include "process_manager/bee_operations.hpp"
#include "process_manager/bee_output.hpp"
#include "project/bee_config.hpp"

namespace marplune::process_manager {

struct ManagedBee {
  BeeInfo info;
  // Which spawn made this record. Pids are recycled, so an exit watcher recognises its own bee
  // by this serial, never by the pid.
  std::uint64_t serial = 0;
  // Declared before `master` so that it is released after it: releasing the terminal wakes a
  // writer that waits on a bee which does not read, and only then can the input join its writer.
  std::unique_ptr<BeeInput> input;
  std::mutex master_mutex;
  // Releasing it wakes the bee's reader and writer threads, which then end.
  platform::Pty master;
  project::BeeConfig config;
  std::shared_ptr<BeeOutput> output;
  // The root as it started. `info.pid` is cleared when the root exits, but what it left running
  // in its session is still the bee's and is killed with it.
  std::optional<platform::TreeRoot> tree;
  // Where the service manager delegates cgroups: the group every process of the bee stays in, so
  // the kill reaches a daemon that left both the tree and the session. Released last, it removes
  // the group.
  std::unique_ptr<platform::BeeCgroup> cgroup;

  ManagedBee(BeeInfo info, std::uint64_t serial, std::unique_ptr<BeeInput> input, platform::Pty master,
             project::BeeConfig config, std::shared_ptr<BeeOutput> output)
      : info(std::move(info)),
        serial(serial),
        input(std::move(input)),
        master(std::move(master)),
        config(std::move(config)),
        output(std::move(output)) {}
  // A reader held back by a slow widget must get to its read and see the terminal close.
  ~ManagedBee() { output->stop_pacing(); }
};

// Lock order: `lock` first, then at most one of a record's mutexes.
struct BeeTable {
  std::shared_mutex lock;
  std::unordered_map<std::string, std::unique_ptr<ManagedBee>> bees;
  // The same records by serial, oldest first: listings and the queen's defaults walk them in
  // spawn order without sorting a copy of the table.
  std::map<std::uint64_t, const ManagedBee*> by_age;
  // By bee id, apart from the bees: a restart replaces the bee but not where it belongs, and the
  // page restarts one by a kill and a spawn of the same id. Records of ids no longer listed are
  // swept once they are as many as the bees, so a spawn costs the same with a thousand bees.
  std::unordered_map<std::string, QueenPlacement> queen_placements;
  std::unordered_set<std::string> orchestrators;
  std::atomic<std::uint64_t> next_serial{1};
};

}  // namespace marplune::process_manager
