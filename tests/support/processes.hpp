// Facts about this test process's children, read from /proc.
#pragma once

#include <sys/types.h>

#include <filesystem>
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

}  // namespace marplune::testing
