#include "commands/images/temp_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "settings/data_dir.hpp"

namespace marplune::commands {
namespace {

// A run of the same stem this long means something else is wrong; stop rather than loop forever.
constexpr int kMaxNameSuffix = 10000;

// A folder nobody but this user can have made or changed.
bool is_private_folder(const std::filesystem::path& folder) {
  struct stat info {};
  return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
         (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The user's runtime folder belongs to the user alone, so nobody can take a name in it first. In
// the shared temporary folder the name carries the user id, so one user's folder never stands in
// another's way.
Result<std::filesystem::path> private_folder_path(std::string_view name) {
  if (auto runtime = settings::environment_text("XDG_RUNTIME_DIR"); runtime && runtime->starts_with('/')) {
    if (is_private_folder(*runtime)) return std::filesystem::path(*runtime) / name;
  }
  std::error_code error;
  const auto base = std::filesystem::temp_directory_path(error);
  if (error) return fail(AppError::io(error));
  return base / (std::string(name) + "-" + std::to_string(::geteuid()));
}

}  // namespace

Result<std::filesystem::path> private_temp_folder(std::string_view name) {
  auto folder = private_folder_path(name);
  if (!folder) return folder;
  if (::mkdir(folder->c_str(), 0700) != 0 && errno != EEXIST) return fail(AppError::io_from_errno());
  if (!is_private_folder(*folder)) return fail(AppError::io(std::make_error_code(std::errc::permission_denied)));
  return folder;
}

Result<std::filesystem::path> write_new_file(const std::filesystem::path& folder, const std::string& stem,
                                             const std::string& extension, std::string_view content) {
  for (int suffix = 0; suffix < kMaxNameSuffix; ++suffix) {
    const std::string name = stem + (suffix == 0 ? "" : "-" + std::to_string(suffix)) + "." + extension;
    const auto path = folder / name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return fail(AppError::io_from_errno());
    }
    while (!content.empty()) {
      const ssize_t written = ::write(fd, content.data(), content.size());
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) {
        auto cause = AppError::io_from_errno();
        ::close(fd);
        ::unlink(path.c_str());
        return fail(cause);
      }
      content.remove_prefix(static_cast<std::size_t>(written));
    }
    if (::close(fd) != 0) return fail(AppError::io_from_errno());
    return path;
  }
  return fail(AppError::io(std::make_error_code(std::errc::file_exists)));
}

}  // namespace marplune::commands
