// One cgroup v2 group per bee, where this program's own group is delegated to it (a systemd user
// session chowns such a subtree to the user): whatever a bee's processes do with sessions and
// parents, they stay in the bee's group, so killing the group kills them all. Finding the group is
// pure parsing of /proc text; this module decides nothing about when a bee dies, and where no group
// can be made callers keep the process-tree rules.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/app_error.hpp"
#include "common/unique_fd.hpp"

namespace marplune::platform {

// The group of the cgroup v2 line ("0::<group>") of a /proc/<pid>/cgroup text.
std::optional<std::string> cgroup2_group_of(std::string_view proc_cgroup);

// The folder of `group` under the first cgroup2 mount of a /proc/self/mountinfo text that shows it.
std::optional<std::filesystem::path> cgroup2_folder(std::string_view mountinfo, std::string_view group);

class BeeCgroups;

// One bee's group. Releasing it kills what is left in it and removes it.
class BeeCgroup {
 public:
  BeeCgroup(std::shared_ptr<const BeeCgroups> home, std::string name, UniqueFd directory);
  BeeCgroup(const BeeCgroup&) = delete;
  BeeCgroup& operator=(const BeeCgroup&) = delete;
  ~BeeCgroup();

  // An open descriptor of the group's folder, for starting a child inside it.
  int directory() const { return directory_.get(); }
  // The group's folder, whose "cpu.stat" and "memory.current" tell what all of the bee uses.
  const std::filesystem::path& folder() const { return folder_; }
  // True while `pid` is a live member of this group.
  bool holds(std::uint32_t pid) const;
  // Kills every member at once through "cgroup.kill", by signals where the kernel has no such
  // file, and waits (bounded) until the group is empty.
  void kill();
  // The kill for kernels without "cgroup.kill": freezes the group and signals each listed member
  // until none is left.
  void kill_by_signals();

 private:
  std::shared_ptr<const BeeCgroups> home_;
  std::string name_;
  std::filesystem::path folder_;
  UniqueFd directory_;
};

// This program's own group, under which each bee's group is made. Made afresh for each instance,
// named after its maker and its tag (see InstanceRecord) and locked for as long as the instance
// runs, by which a later start tells that it has ended and removes what it left behind.
class BeeCgroups : public std::enable_shared_from_this<BeeCgroups> {
 public:
  struct Sources {
    std::filesystem::path mountinfo = "/proc/self/mountinfo";
    std::filesystem::path own_cgroup = "/proc/self/cgroup";
  };

  // Null when no cgroup v2 group of this process is delegated to it: no cgroup2 mount shows it,
  // it is not writable by us, or no child group can be made in it. Without a tag the group gets a
  // random one that no record names.
  static std::shared_ptr<BeeCgroups> open_delegated(const Sources& sources, std::string_view instance_tag = {});
  static std::shared_ptr<BeeCgroups> open_delegated() { return open_delegated(Sources{}); }

  // Removes every group beside ours that an instance which has ended made, whatever its data
  // folder, once nothing runs in it; a group something still runs in stays for a later start.
  static void remove_ended_groups(const Sources& sources);

  BeeCgroups(const BeeCgroups&) = delete;
  BeeCgroups& operator=(const BeeCgroups&) = delete;
  // Removes this program's group, once every bee's group is gone.
  ~BeeCgroups();

  // A new, empty group for the bee of spawn number `serial`.
  Result<std::unique_ptr<BeeCgroup>> make_bee_group(std::uint64_t serial);

  // This program's group: its folder, and its path as /proc/<pid>/cgroup shows it.
  const std::filesystem::path& folder() const { return folder_; }
  const std::string& group() const { return group_; }

 private:
  BeeCgroups(std::filesystem::path folder, std::string group, UniqueFd directory)
      : folder_(std::move(folder)), group_(std::move(group)), directory_(std::move(directory)) {}

  std::filesystem::path folder_;
  std::string group_;
  UniqueFd directory_;
};

}  // namespace marplune::platform
