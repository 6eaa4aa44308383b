// Facts about this test process's children, read from /proc.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace marplune::testing {

// True when one of this process's threads carries `name` (as the kernel keeps it).
bool has_thread_named(const std::string& name);

// True while any child of this process is an unreaped zombie.
bool has_zombie_child();

// True once `pid` has exec'd `program` (the name the kernel keeps for it) and sleeps there, so its
// start-up, and the shell's before it, is behind it.
bool sleeps_in_program(pid_t pid, const std::string& program);

// True once `pid` is gone, or is a zombie nobody reaps: either way it runs no more.
bool has_ended(pid_t pid);

// The environment block ("NAME=value\0...") of the process at `proc_entry` (/proc/<pid>), empty
// once it is gone. Read with plain reads: a stream's read of a process that ends meanwhile fails
// with ESRCH, which the C++ library throws.
std::string environment_block(const std::filesystem::path& proc_entry);

// Polls `condition` every few milliseconds until it holds or `limit` has passed.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(5));

// How long a test waits for a real process to start, end or be reaped: a loaded two-core machine
// does each of these slowly.
inline constexpr std::chrono::seconds kProcessPatience{20};

}  // namespace marplune::testing
