// Ending a bee's whole process tree: the root, everything descended from it, and every process of
// a session the root (or a descendant) leads, so jobs that an interactive shell moved into groups
// of their own die too. Which processes belong is a pure function of a process-table snapshot;
// only `kill_process_tree` reads /proc and sends signals.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace marplune::platform {

struct ProcessEntry {
  int pid = 0;
  int parent = 0;
  int group = 0;
  int session = 0;

  bool operator==(const ProcessEntry&) const = default;
};

using ProcessSnapshot = std::vector<ProcessEntry>;

// One line of /proc/<pid>/stat; nullopt when it does not have that shape.
std::optional<ProcessEntry> parse_process_entry(std::string_view text);

ProcessSnapshot read_process_snapshot();

// The root and its descendants, plus the members of every session led by one of them. A root
// missing from the snapshot has no members; pids 0 and 1 never belong.
std::set<int> process_tree_members(const ProcessSnapshot& snapshot, int root);

// Stops every member (so none can start more), re-scans until no new member appears, then kills
// them all. Never signals this program itself. Failures are ignored: the caller has nothing to add.
void kill_process_tree(std::uint32_t pid);

// The Windows form of the same kill: "taskkill /PID <pid> /T /F", the whole forced tree.
std::vector<std::string> taskkill_arguments(std::uint32_t pid);

}  // namespace marplune::platform
