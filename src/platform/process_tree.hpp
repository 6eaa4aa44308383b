// Ending a bee's whole process tree: the root, everything descended from it, every process of a
// session the root (or a descendant) leads, so jobs that an interactive shell moved into groups of
// their own die too, and every process this program adopted (as their child subreaper) that
// carries the bee's mark in its environment, so a double-forked daemon dies too. Which processes
// belong is a pure function of a process-table snapshot; only `stop_process_tree` and
// `kill_process_tree` read /proc and send signals.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace marplune::platform {

// The environment variables every process of a bee inherits: this program's instance (unique per
// start) and the bee's id. Together they name one bee of one instance; the instance alone names
// everything an instance started.
inline constexpr std::string_view kInstanceVariable = "MARPLUNE_INSTANCE";
inline constexpr std::string_view kBeeIdVariable = "MARPLUNE_BEE_ID";
// And the queen server's port, where it is bound.
inline constexpr std::string_view kPortVariable = "MARPLUNE_PORT";

struct BeeMark {
  std::string instance;
  std::string bee_id;

  bool operator==(const BeeMark&) const = default;
};

// The mark of one "NAME=value\0..." environment block; empty fields where a variable is missing.
BeeMark parse_bee_mark(std::string_view environment);

struct ProcessEntry {
  int pid = 0;
  int parent = 0;
  int group = 0;
  int session = 0;
  // Clock ticks after boot: with the pid, it tells a process from a later one given its number.
  std::uint64_t start_time = 0;
  // Read only where a snapshot reads marks (see MarkScope); empty otherwise.
  BeeMark mark = {};

  bool operator==(const ProcessEntry&) const = default;
};

using ProcessSnapshot = std::vector<ProcessEntry>;

// One line of /proc/<pid>/stat; nullopt when it does not have that shape.
std::optional<ProcessEntry> parse_process_entry(std::string_view text);

// Whose environment a snapshot reads for marks. While this program runs it is the subreaper of
// everything its bees start, so an escaped process of a bee is always one of its children;
// reading every process's environment is for the clean-up after an instance that ended.
enum class MarkScope { children_of_this_program, every_process };

ProcessSnapshot read_process_snapshot(MarkScope scope = MarkScope::children_of_this_program);
// The same, taking the mark of a process that `earlier` lists (same pid, same start time) from
// there instead of reading its environment again: for a caller that scans over and over and can
// bear a mark that an exec with another environment has since dropped. `each_line`, where given,
// is handed every entry with the "/proc/<pid>/stat" line it was read from, for a caller that needs
// more of that line than the entry keeps.
using StatLineReader = std::function<void(const ProcessEntry&, std::string_view line)>;
ProcessSnapshot read_process_snapshot(const ProcessSnapshot& earlier,
                                      MarkScope scope = MarkScope::children_of_this_program,
                                      const StatLineReader& each_line = {});

// The root of a tree as it was when it started. Its session's members still carry the root's
// number as their session id after the root itself has gone, so the tree can be found then too.
struct TreeRoot {
  int pid = 0;
  std::uint64_t start_time = 0;
  // Processes carrying this mark belong too; an empty instance marks nothing. A mark without a
  // bee id takes everything of that instance, and a pid of 0 then no root at all.
  BeeMark mark = {};

  bool operator==(const TreeRoot&) const = default;
};

// The root as it runs now; nothing when no such process can be read.
std::optional<TreeRoot> read_tree_root(std::uint32_t pid);

// While the root is listed: the root and its descendants, plus the members of every session led
// by one of them. Once the root has gone: every process still in the session it led, with their
// descendants and the sessions those lead; unless another process now holds the root's number,
// for then that session is someone else's. In either case also every process carrying the root's
// mark, with its descendants and the sessions they lead. Pids 0 and 1 never belong.
std::set<int> process_tree_members(const ProcessSnapshot& snapshot, const TreeRoot& root);

// A snapshot indexed by pid, parent, session and mark, so that the trees of many roots are found
// in it each at the cost of its own members rather than of the whole process table. It views the
// snapshot, which must outlive it.
class ProcessTable {
 public:
  explicit ProcessTable(const ProcessSnapshot& snapshot);
  ProcessTable(ProcessSnapshot&&) = delete;

  // As process_tree_members.
  std::set<int> tree_members(const TreeRoot& root) const;
  // The entry listed for `pid`; null when there is none.
  const ProcessEntry* find(int pid) const;

 private:
  std::unordered_map<int, const ProcessEntry*> by_pid_;
  std::unordered_map<int, std::vector<int>> children_;
  std::unordered_map<int, std::vector<int>> sessions_;
  // By instance, then bee id: a mark without a bee id takes the whole run of its instance.
  std::map<std::pair<std::string, std::string>, std::vector<int>> marked_;
};

// The members of a tree, each stopped so that it can neither fork nor exit and leave children
// behind. `kill` (or the destructor) kills them all.
class StoppedTree {
 public:
  // A pidfd: it stays bound to its process even if the pid is reused meanwhile.
  class Member {
   public:
    explicit Member(int fd) : fd_(fd) {}
    Member(Member&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Member& operator=(Member&&) = delete;
    ~Member();
    void signal(int number) const;

   private:
    int fd_;
  };

  StoppedTree() = default;
  StoppedTree(StoppedTree&&) = default;
  StoppedTree& operator=(StoppedTree&&) = delete;
  ~StoppedTree() { kill(); }

  void kill();

 private:
  friend StoppedTree stop_process_trees(std::span<const TreeRoot> roots, MarkScope scope);
  std::map<int, Member> members_;
};

// Stops every member, re-scanning until no new member appears. Never stops this program itself.
// Failures are ignored: the caller has nothing to add.
StoppedTree stop_process_tree(const TreeRoot& root, MarkScope scope = MarkScope::children_of_this_program);
// The same for many trees at once: each scan of the process table serves every root, so ending a
// thousand bees costs a few scans rather than a few per bee.
StoppedTree stop_process_trees(std::span<const TreeRoot> roots, MarkScope scope = MarkScope::children_of_this_program);

// Stops the tree of the process running as `pid` now, then kills it.
void kill_process_tree(std::uint32_t pid);

// The Windows form of the same kill: "taskkill /PID <pid> /T /F", the whole forced tree.
std::vector<std::string> taskkill_arguments(std::uint32_t pid);

}  // namespace marplune::platform
