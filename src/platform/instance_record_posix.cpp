#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <vector>

#include "platform/instance_record.hpp"

namespace marplune::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLockSuffix = ".lock";
// Where a new lock file is taken before it gets its name: a scanning instance reads only names
// ending in ".lock", so it never takes the lock of a file whose maker has not locked it yet.
constexpr std::string_view kPendingSuffix = ".pending";

AppError os_error(const std::string& what) {
  return AppError::pty(what + ": " + describe_os_error(std::error_code(errno, std::system_category())));
}

bool is_tag(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}

std::vector<std::string> lock_file_tags(const fs::path& folder) {
  std::vector<std::string> tags;
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) return tags;
  while (const dirent* item = ::readdir(listing)) {
    std::string_view name = item->d_name;
    if (!name.ends_with(kLockSuffix)) continue;
    name.remove_suffix(kLockSuffix.size());
    if (is_tag(name)) tags.emplace_back(name);
  }
  ::closedir(listing);
  return tags;
}

// True when `fd` is still the file that `path` names: an instance that cleaned it may have
// removed it between our open and our lock.
bool still_named(int fd, const fs::path& path) {
  struct stat opened {};
  struct stat named {};
  return ::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

}  // namespace

std::string fresh_instance_tag() {
  std::random_device random;
  char tag[17];
  std::snprintf(tag, sizeof tag, "%08x%08x", random(), random());
  return tag;
}

Result<std::unique_ptr<InstanceRecord>> InstanceRecord::open(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return fail(AppError::pty("Failed to make " + folder.string() + ": " + describe_os_error(error)));
  ::chmod(folder.c_str(), 0700);
  const std::string tag = fresh_instance_tag();
  const fs::path pending = folder / (tag + std::string(kPendingSuffix));
  UniqueFd lock(::open(pending.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!lock) return fail(os_error("Failed to make " + pending.string()));
  if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0 ||
      ::rename(pending.c_str(), (folder / (tag + std::string(kLockSuffix))).c_str()) != 0) {
    auto failure = os_error("Failed to lock " + pending.string());
    ::unlink(pending.c_str());
    return fail(std::move(failure));
  }
  return std::unique_ptr<InstanceRecord>(new InstanceRecord(folder, tag, std::move(lock)));
}

InstanceRecord::~InstanceRecord() { ::unlink((folder_ / (tag_ + std::string(kLockSuffix))).c_str()); }

void InstanceRecord::clean_ended(const std::function<void(std::string_view tag)>& clean) const {
  for (const auto& tag : lock_file_tags(folder_)) {
    if (tag == tag_) continue;
    const fs::path path = folder_ / (tag + std::string(kLockSuffix));
    UniqueFd other(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!other || ::flock(other.get(), LOCK_EX | LOCK_NB) != 0) continue;
    if (!still_named(other.get(), path)) continue;
    clean(tag);
    ::unlink(path.c_str());
  }
}

}  // namespace marplune::platform
