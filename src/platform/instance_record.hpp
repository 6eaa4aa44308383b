// Which instances of this program are still running, judged by something every instance can see
// whatever its pid namespace: each holds an exclusive lock (flock) on a file of its own in a
// folder they share, and the kernel drops that lock the moment the instance ends, however it ends.
// A lock that another instance can take belongs to an instance that has ended. This module only
// tells them apart; what an ended instance left behind is cleaned by the caller.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/app_error.hpp"
#include "common/unique_fd.hpp"

namespace marplune::platform {

// A bee's root as an instance records it: a later start that finds the instance ended kills what
// is still in the sessions these led (see ended_instance_cleanup.hpp).
struct RecordedRoot {
  int pid = 0;
  // Clock ticks after boot: with the pid, it tells the root from a later process given its number.
  std::uint64_t start_time = 0;

  bool operator==(const RecordedRoot&) const = default;
};

// The roots of a record's text: one "<pid> <start time>" a line; other lines are skipped.
std::vector<RecordedRoot> parse_recorded_roots(std::string_view text);

// A new random tag of the shape InstanceRecord's take: 16 lower-case hexadecimal digits.
std::string fresh_instance_tag();

class InstanceRecord {
 public:
  // Makes `folder` (private to the user) where needed and takes a lock file of a fresh tag there.
  static Result<std::unique_ptr<InstanceRecord>> open(const std::filesystem::path& folder);

  InstanceRecord(const InstanceRecord&) = delete;
  InstanceRecord& operator=(const InstanceRecord&) = delete;
  // Removes this instance's file: it ended cleanly, nothing is left to clean.
  ~InstanceRecord();

  // This instance's tag: random, unique to one start. Letters and digits only.
  const std::string& tag() const { return tag_; }

  // Adds a bee's root to this instance's file. Safe from any thread: each is one appended line.
  void record_root(const RecordedRoot& root) const;

  // Calls `clean` with the tag and the recorded roots of each instance that has ended, holding its
  // lock meanwhile so no other instance cleans it at the same time, and removes its file
  // afterwards. A file whose lock is held (a running instance) is left alone.
  void clean_ended(
      const std::function<void(std::string_view tag, const std::vector<RecordedRoot>& roots)>& clean) const;

 private:
  InstanceRecord(std::filesystem::path folder, std::string tag, UniqueFd lock)
      : folder_(std::move(folder)), tag_(std::move(tag)), lock_(std::move(lock)) {}

  std::filesystem::path folder_;
  std::string tag_;
  UniqueFd lock_;
};

}  // namespace marplune::platform
