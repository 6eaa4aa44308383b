#include "common/owned_file_read.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/temp_dir.hpp"

namespace marplune {
namespace {

// Whatever stands in the file's place, the read returns at once: a pipe nobody writes to is not
// waited on, a device is not read, and a file over the bound is refused without being read whole.
TEST(OwnedFileRead, OnlyARegularFileWithinTheBoundIsRead) {
  testing::TempDir dir;
  const auto fifo = dir.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto oversized = dir.write("oversized", "");
  std::filesystem::resize_file(oversized, std::size_t{1} << 30);  // sparse: 1 GiB of nothing on disk
  const struct {
    const char* name;
    std::filesystem::path path;
    std::size_t bound;
    std::string content;  // set: read as this
    std::string error = {};
  } rows[] = {
      {.name = "within the bound", .path = dir.write("small", "0123456789"), .bound = 16, .content = "0123456789"},
      {.name = "exactly the bound", .path = dir.write("exact", "0123456789"), .bound = 10, .content = "0123456789"},
      {.name = "one byte over",
       .path = dir.write("over", "0123456789"),
       .bound = 9,
       .content = "",
       .error = "Invalid input: larger than 9 bytes"},
      {.name = "a gibibyte",
       .path = oversized,
       .bound = 16 << 20,
       .content = "",
       .error = "Invalid input: larger than 16777216 bytes"},
      {.name = "a pipe", .path = fifo, .bound = 16, .content = "", .error = "Invalid input: not a regular file"},
      {.name = "a device",
       .path = "/dev/zero",
       .bound = 16,
       .content = "",
       .error = "Invalid input: not a regular file"},
      {.name = "a folder",
       .path = dir.path(),
       .bound = 16,
       .content = "",
       .error = "IO error: Is a directory (os error 21)"},
  };
  for (const auto& row : rows) {
    const auto read = read_owned_file(row.path, row.bound);
    if (row.error.empty()) {
      ASSERT_TRUE(read) << row.name << ": " << read.error().text();
      EXPECT_EQ(*read, row.content) << row.name;
    } else {
      ASSERT_FALSE(read) << row.name;
      EXPECT_EQ(read.error().text(), row.error) << row.name;
    }
  }
  EXPECT_FALSE(read_owned_file(dir.path() / "missing", 16)) << "a missing file is the system's error";
  EXPECT_FALSE(read_owned_utf8_file(dir.write("latin1", "caf\xe9"), 16)) << "bytes that are not UTF-8";
  EXPECT_EQ(*read_owned_utf8_file(dir.write("utf8", "caf\xc3\xa9"), 16), "caf\xc3\xa9");
}

}  // namespace
}  // namespace marplune
