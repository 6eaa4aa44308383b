// Runs an external program to completion and captures what it prints (git, the shell-environment
// capture), or starts one and leaves it running (editors, the file manager). No shell is involved:
// the program gets its argv as given. Standard input is /dev/null; the child inherits no descriptor
// of ours but 0, 1 and 2.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/app_error.hpp"

namespace marplune::platform {

struct RunOptions {
  std::optional<std::filesystem::path> working_dir;
  // The child's whole environment; nullopt inherits the program's own. The program itself is
  // looked up on the program's own PATH: resolve it first to search another.
  std::optional<std::map<std::string, std::string>> environment;
  // Start the child in a session of its own, so it has no controlling terminal.
  bool new_session = false;
  // The bound of the whole run, reading the output and waiting for the exit alike: after this long
  // the child's process group is killed and reaped, and the run reports `timed_out`.
  std::optional<std::chrono::milliseconds> time_limit;
  // The child may go on after this program has ended (a checkout left to finish at quit): its
  // output goes to memory files instead of pipes, so once nobody reads it still writes on rather
  // than dying of a broken pipe half-way. Such a run waits for the child's exit and takes no
  // time limit.
  bool may_outlive_program = false;
};

struct RunOutput {
  int exit_code = 0;  // 128 + signal number when a signal ended it
  bool timed_out = false;
  std::string stdout_text;  // raw bytes
  std::string stderr_text;
  bool succeeded() const { return exit_code == 0 && !timed_out; }
};

// A program that could not be started (not found, not executable, no such working folder) is an
// error whose detail is the system's reason; a program that ran and exited non-zero is a RunOutput.
std::expected<RunOutput, std::string> run_capture(const std::vector<std::string>& argv, const RunOptions& options = {});

// Starts a program detached in its own session and does not wait for it; the child is reaped by
// a watcher when it exits, so no zombie is left.
std::expected<void, std::string> spawn_detached(const std::vector<std::string>& argv, const RunOptions& options = {});

}  // namespace marplune::platform
