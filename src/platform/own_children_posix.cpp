#include <mutex>
#include <unordered_map>

#include "platform/own_children.hpp"

namespace marplune::platform {
namespace {

// Which children a process has is a fact of the whole process, as its signal dispositions are:
// one table for every spawner in it.
struct OwnChildren {
  std::shared_mutex starting;
  std::mutex table_lock;
  // A count per pid: a number reaped and forgotten late may already belong to a newer child.
  std::unordered_map<pid_t, int> pids;
};

// Never destroyed: a child's watcher ends by itself when its child has, which may be after the
// program's static objects are gone, and it forgets the child here as it ends.
OwnChildren& own_children() {
  static auto* const table = new OwnChildren;
  return *table;
}

}  // namespace

OwnChildStart::OwnChildStart() : starting_(own_children().starting) {}

OwnChildStart::~OwnChildStart() = default;

void OwnChildStart::record(pid_t pid) {
  if (pid <= 0) return;
  auto& table = own_children();
  std::lock_guard lock(table.table_lock);
  ++table.pids[pid];
}

void forget_own_child(pid_t pid) {
  auto& table = own_children();
  std::lock_guard lock(table.table_lock);
  const auto found = table.pids.find(pid);
  if (found == table.pids.end()) return;
  if (--found->second == 0) table.pids.erase(found);
}

void with_own_children(const std::function<void(const std::function<bool(pid_t)>& is_own)>& pass) {
  auto& table = own_children();
  std::unique_lock no_start(table.starting);
  pass([&table](pid_t pid) {
    std::lock_guard lock(table.table_lock);
    return table.pids.contains(pid);
  });
}

}  // namespace marplune::platform
