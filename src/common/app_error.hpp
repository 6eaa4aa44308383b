// The one error type of the native core. Every boundary (command reply, tool result, log line)
// sees only its text; nothing is thrown across a boundary, operations return std::expected.
#pragma once

#include <expected>
#include <string>
#include <system_error>
#include <variant>

namespace marplune {

class AppError {
 public:
  enum class Kind { ProcessNotFound, Pty, Config, Io, InvalidInput };

  static AppError process_not_found(std::string bee_id) { return {Kind::ProcessNotFound, std::move(bee_id)}; }
  static AppError pty(std::string detail) { return {Kind::Pty, std::move(detail)}; }
  static AppError config(std::string detail) { return {Kind::Config, std::move(detail)}; }
  static AppError io(std::error_code error) { return AppError{error}; }
  // The error of the last failed system call.
  static AppError io_from_errno();
  static AppError invalid_input(std::string detail) { return {Kind::InvalidInput, std::move(detail)}; }

  Kind kind() const { return kind_; }
  // The payload without the prefix: the bee id, the detail, or the system error's rendering.
  std::string detail() const;
  // The prefix and the payload's text, e.g. "Process not found: queen/a-1".
  std::string text() const;
  // Only meaningful for Kind::Io.
  std::error_code io_error() const { return io_; }

  bool operator==(const AppError&) const = default;

 private:
  AppError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}
  explicit AppError(std::error_code error) : kind_(Kind::Io), io_(error) {}

  Kind kind_;
  std::string detail_;
  std::error_code io_;
};

template <typename T>
using Result = std::expected<T, AppError>;

inline std::unexpected<AppError> fail(AppError error) { return std::unexpected(std::move(error)); }

// "No such file or directory (os error 2)": the system's message and its error number.
std::string describe_os_error(std::error_code error);

}  // namespace marplune
