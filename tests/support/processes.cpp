/*
 * Answers questions about processes and threads by reading /proc afresh on each call, so an answer
 * holds only for the moment it was read. The stat lines are split at their last ')', because a
 * command name may itself hold spaces and parentheses.
 */
#include "support/processes.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace marplune::testing {

bool has_zombie_child() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    // An entry with no stat line to read, such as a process that went after the listing, is
    // skipped.
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) continue;
    // After the command name, which ends at the last ')': state, then the parent's pid.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    if (state == 'Z' && parent == ::getpid()) return true;
  }
  return false;
}

bool has_thread_named(const std::string& name) {
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::string comm;
    std::getline(std::ifstream(task.path() / "comm"), comm);
    // Linux keeps at most 15 bytes of a thread's name, so a longer `name` never matches.
    if (comm == name) return true;
  }
  return false;
}

bool sleeps_in_program(pid_t pid, const std::string& program) {
  const auto folder = "/proc/" + std::to_string(pid);
  std::string name;
  std::string line;
  if (!std::getline(std::ifstream(folder + "/comm"), name) || name != program) return false;
  if (!std::getline(std::ifstream(folder + "/stat"), line)) return false;
  const auto close = line.rfind(')');
  // In "42 (my app) S 7" the last ')' is at index 10 and the state letter at 12.
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
}

bool has_ended(pid_t pid) {
  std::string line;
  // A process that is gone has no stat file, while an unreaped zombie still has one and is told by
  // its state below.
  if (!std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/stat"), line)) return true;
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

std::string environment_block(const std::filesystem::path& proc_entry) {
  std::string text;
  const int fd = ::open((proc_entry / "environ").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[8192];
  // An error ends the loop just as the end of the data does, and what was read until then is
  // returned.
  ssize_t count;
  while ((count = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(count));
  ::close(fd);
  return text;
}

}  // namespace marplune::testing
