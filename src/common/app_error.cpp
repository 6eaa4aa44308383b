/*
 * Renders an AppError as text: the kind picks a prefix, and detail() supplies the stored string or
 * the system error's message.
 */
#include "common/app_error.hpp"

#include <cerrno>

namespace marplune {

// Call it directly after the failed call, since a later one may overwrite errno.
AppError AppError::io_from_errno() { return io(std::error_code(errno, std::generic_category())); }

std::string describe_os_error(std::error_code error) {
  return error.message() + " (os error " + std::to_string(error.value()) + ")";
}

std::string AppError::detail() const { return kind_ == Kind::Io ? describe_os_error(io_) : detail_; }

std::string AppError::text() const {
  switch (kind_) {
    case Kind::ProcessNotFound: return "Process not found: " + detail();
    case Kind::Pty: return "PTY error: " + detail();
    case Kind::Config: return "Config error: " + detail();
    case Kind::Io: return "IO error: " + detail();
    case Kind::InvalidInput: return "Invalid input: " + detail();
  }
  // Reached only by a value outside the named kinds.
  return detail();
}

}  // namespace marplune
