/*
 * Checks that an error's text is the prefix of its kind followed by the detail, and that a failed
 * file read carries the system's message and number. An empty detail still leaves the prefix with
 * its trailing blank.
 */
#include "common/app_error.hpp"

#include <gtest/gtest.h>

#include "common/file_io.hpp"

namespace marplune {
namespace {

TEST(AppError, TextIsPrefixAndDetail) {
  const struct {
    AppError error;
    std::string text;
  } rows[] = {
      {AppError::process_not_found("queen/a-1"), "Process not found: queen/a-1"},
      {AppError::process_not_found(""), "Process not found: "},
      {AppError::pty("input queue full"), "PTY error: input queue full"},
      {AppError::config("Failed to parse YAML: x"), "Config error: Failed to parse YAML: x"},
      {AppError::invalid_input("Port 80 out of valid range (1024-65535)"),
       "Invalid input: Port 80 out of valid range (1024-65535)"},
  };
  for (const auto& row : rows) EXPECT_EQ(row.error.text(), row.text);
}

TEST(AppError, IoCarriesTheSystemMessageAndNumber) {
  // The folders in this path do not exist either, which Linux reports as ENOENT, number 2.
  auto missing = read_whole_file("/nonexistent/marplune/file");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), AppError::Kind::Io);
  EXPECT_EQ(missing.error().text(), "IO error: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace marplune
