#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "common/json.hpp"
#include "project/bee_config.hpp"
#include "support/temp_dir.hpp"

// The tables name only the fields that differ from the defaults; g++ 12 warns about the rest.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace marplune::project {
namespace {

using marplune::testing::TempDir;

TEST(QuabConfigLoadFile, LoadsAndReadsAfreshOnEveryCall) {
  TempDir dir;
  const auto file =
      dir.write("quab.yml", "name: demo\nbees:\n  web:\n    command: npm run dev\n    env: {PORT: 3000}\n");
  auto first = QuabConfig::load_file(file);
  ASSERT_TRUE(first) << first.error().text();
  EXPECT_EQ(*first,
            (QuabConfig{.name = "demo", .bees = {{"web", {.command = "npm run dev", .env = {{"PORT", "3000"}}}}}}));

  dir.write("quab.yml", "name: renamed\n");
  auto second = QuabConfig::load_file(file);
  ASSERT_TRUE(second) << second.error().text();
  EXPECT_EQ(second->name, "renamed");
}

// The file's order is the sidebar's and the Ctrl+1...9 keys': it must survive the load and the
// written form the page receives, names that look like numbers and a repeated name included (the
// later value wins, the first place stays).
TEST(QuabConfigLoadFile, BeesKeepTheFilesOrderIntoTheWrittenForm) {
  TempDir dir;
  const auto file = dir.write("quab.yml",
                              "name: demo\nbees:\n  zeta: {command: z}\n  '2': {command: two}\n  alpha: {command: a}\n"
                              "  '10': {command: ten}\n  zeta: {command: z2}\n  mid: {command: m}\n");
  auto loaded = QuabConfig::load_file(file);
  ASSERT_TRUE(loaded) << loaded.error().text();
  std::vector<std::string> names;
  for (const auto& [name, bee] : loaded->bees) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"zeta", "2", "alpha", "10", "mid"}));
  EXPECT_EQ(loaded->bees.find("zeta")->command, "z2");

  const OrderedJson reply = to_ordered_json(*loaded);
  std::vector<std::string> written;
  for (const auto& [name, bee] : reply["bees"].items()) written.push_back(name);
  EXPECT_EQ(written, names);
  EXPECT_EQ(reply["bee_order"], OrderedJson(names)) << "the page's object would put 2 and 10 first";
}

TEST(QuabConfigLoadFile, ReadFailuresNameThePathAndTheSystemError) {
  TempDir dir;
  const auto root = dir.path().string();
  dir.write("latin1/quab.yml", "name: caf\xE9\n");
  dir.write("cut/quab.yml", "name: caf\xC3");
  const struct {
    std::string path, text;
  } rows[] = {
      {root + "/missing/quab.yml",
       "Config error: Failed to read " + root + "/missing/quab.yml: No such file or directory (os error 2)"},
      {root, "Config error: Failed to read " + root + ": Is a directory (os error 21)"},
      {root + "/latin1/quab.yml",
       "Config error: Failed to read " + root +
           "/latin1/quab.yml: Invalid or incomplete multibyte or wide character (os error 84)"},
      {root + "/cut/quab.yml", "Config error: Failed to read " + root +
                                   "/cut/quab.yml: Invalid or incomplete multibyte or wide character (os error 84)"},
  };
  for (const auto& row : rows) {
    auto config = QuabConfig::load_file(row.path);
    ASSERT_FALSE(config) << row.path;
    EXPECT_EQ(config.error().kind(), AppError::Kind::Config);
    EXPECT_EQ(config.error().text(), row.text);
  }
}

// A pipe would block the reader until someone writes to it, and /dev/zero would feed it until
// memory runs out; neither may stand in for a project file.
TEST(QuabConfigLoadFile, PipesAndDevicesAreRefusedWithoutReading) {
  TempDir dir;
  const auto fifo = dir.path() / "fifo" / "quab.yml";
  std::filesystem::create_directories(fifo.parent_path());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto device = dir.path() / "device" / "quab.yml";
  std::filesystem::create_directories(device.parent_path());
  std::filesystem::create_symlink("/dev/zero", device);
  for (const auto& path : {fifo, device}) {
    auto config = QuabConfig::load_file(path);
    ASSERT_FALSE(config) << path;
    EXPECT_EQ(config.error().text(), "Config error: Failed to read " + path.string() + ": not a regular file");
  }
  // Nor is a file beyond the bound read whole.
  const auto huge = dir.write("huge/quab.yml", "name: demo\n");
  std::filesystem::resize_file(huge, kProjectFileLimit + 1);  // sparse, so cheap
  EXPECT_EQ(QuabConfig::load_file(huge).error().text(),
            "Config error: Failed to read " + huge.string() + ": larger than 33554432 bytes");
}

TEST(QuabConfigLoadFile, ParseFailuresCarryTheReadersMessage) {
  TempDir dir;
  const struct {
    std::string content, message;
  } rows[] = {
      {"", "Failed to parse YAML: missing field `name`"},
      {"name: demo\nbees:\n  web:\n", "Failed to parse YAML: bees.web: missing field `command`"},
      {"name: demo\nbees:\n  web:\n    command: \"npm run", "Failed to parse YAML: found unexpected end of stream"},
      {"name: demo\nbees:\n  web: [\n", "Failed to parse YAML: did not find expected node content"},
      {"name: a\n---\nname: b\n", "Failed to parse YAML: the text holds more than one YAML document"},
  };
  for (const auto& row : rows) {
    auto config = QuabConfig::load_file(dir.write("quab.yml", row.content));
    ASSERT_FALSE(config) << row.content;
    EXPECT_EQ(config.error().kind(), AppError::Kind::Config);
    EXPECT_EQ(config.error().text().rfind("Config error: " + row.message, 0), 0u) << config.error().text();
  }
}

}  // namespace
}  // namespace marplune::project
