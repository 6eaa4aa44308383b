// Stand-ins for the token watcher's neighbours (the shared registry stand-in and recording sink,
// both safe to use from the watcher thread), a running bee and writers of agents' log files.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "process_manager/bee_operations.hpp"
#include "support/listed_bees.hpp"
#include "support/recording_sink.hpp"

namespace marplune::token_watcher::testing {

using FakeRegistry = marplune::testing::ListedBees;
using marplune::testing::RecordingSink;

inline process_manager::BeeInfo running_bee(std::string id, std::string command,
                                            std::optional<std::string> working_dir) {
  process_manager::BeeInfo bee;
  bee.id = std::move(id);
  bee.name = bee.id;
  bee.command = std::move(command);
  bee.working_dir = std::move(working_dir);
  bee.status = process_manager::BeeStatus::Running;
  return bee;
}

inline void append_to(const std::filesystem::path& file, const std::string& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::app) << bytes;
}

// ext4 and tmpfs stamp birth times from a coarse clock; waiting a few of its ticks before
// creating a file makes it measurably newer than the files made before it.
inline void create_after_tick(const std::filesystem::path& file, const std::string& bytes) {
  std::this_thread::sleep_for(std::chrono::milliseconds(15));
  append_to(file, bytes);
}

}  // namespace marplune::token_watcher::testing
