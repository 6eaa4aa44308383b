/*
 * Keeps one lock file per running instance and sorts the others by whether their lock can be
 * taken. A new file is created under a pending name, locked and only then renamed; roots are
 * appended through the same descriptor, which the record holds for its whole life. Cleaning takes
 * each foreign lock it can, parses the lines back into roots, hands them to the callback and
 * unlinks the file.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <limits>
#include <random>
#include <vector>

#include "common/decimal_number.hpp"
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
  // Collected in full before any cleaning, so unlinking files does not disturb a listing in
  // progress.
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
  // An inode number can be reused only after the file's last descriptor is closed, so while fd is
  // open an equal device and inode mean the same file.
  return ::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

}  // namespace

std::vector<RecordedRoot> parse_recorded_roots(std::string_view text) {
  std::vector<RecordedRoot> roots;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    const auto blank = line.find(' ');
    if (blank == std::string_view::npos) continue;
    const auto pid = parse_decimal(line.substr(0, blank));
    const auto start_time = parse_decimal(line.substr(blank + 1));
    // The bounds keep out 0 and 1 and make the cast to int below exact. A line "4321 98765" gives
    // pid 4321 and start time 98765.
    if (!pid || !start_time || *pid <= 1 || *pid > std::numeric_limits<int>::max()) continue;
    roots.push_back({.pid = static_cast<int>(*pid), .start_time = *start_time});
  }
  return roots;
}

std::string fresh_instance_tag() {
  std::random_device random;
  char tag[17];
  // Each draw is padded to eight digits, so 0x2a becomes 0000002a and the tag has 16 digits
  // whatever the values.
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
  // Appending: the roots of bees started at once on several threads each land whole on a line.
  UniqueFd lock(::open(pending.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_APPEND, 0600));
  if (!lock) return fail(os_error("Failed to make " + pending.string()));
  // The lock belongs to the open file, not to its name, so it survives the rename and the .lock
  // name appears already locked.
  if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0 ||
      ::rename(pending.c_str(), (folder / (tag + std::string(kLockSuffix))).c_str()) != 0) {
    // Built before the unlink, which could overwrite errno.
    auto failure = os_error("Failed to lock " + pending.string());
    ::unlink(pending.c_str());
    return fail(std::move(failure));
  }
  return std::unique_ptr<InstanceRecord>(new InstanceRecord(folder, tag, std::move(lock)));
}

// The body runs before lock_ is destroyed, so the name goes while the lock is still held, and an
// instance that opened the file earlier fails still_named.
InstanceRecord::~InstanceRecord() { ::unlink((folder_ / (tag_ + std::string(kLockSuffix))).c_str()); }

void InstanceRecord::record_root(const RecordedRoot& root) const {
  const std::string line = std::to_string(root.pid) + " " + std::to_string(root.start_time) + "\n";
  [[maybe_unused]] const auto written = ::write(lock_.get(), line.data(), line.size());
}

void InstanceRecord::clean_ended(
    const std::function<void(std::string_view tag, const std::vector<RecordedRoot>& roots)>& clean) const {
  for (const auto& tag : lock_file_tags(folder_)) {
    if (tag == tag_) continue;
    const fs::path path = folder_ / (tag + std::string(kLockSuffix));
    UniqueFd other(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!other || ::flock(other.get(), LOCK_EX | LOCK_NB) != 0) continue;
    if (!still_named(other.get(), path)) continue;
    std::string text;
    char buffer[4096];
    ssize_t count;
    while ((count = ::read(other.get(), buffer, sizeof buffer)) > 0)
      text.append(buffer, static_cast<std::size_t>(count));
    // The descriptor lives to the end of this pass of the loop, so the lock covers both the
    // callback and the unlink. An instance that recorded no root still gets its call, with an
    // empty list.
    clean(tag, parse_recorded_roots(text));
    ::unlink(path.c_str());
  }
}

}  // namespace marplune::platform
