/*
 * Checks how a project file's path is found and how it is split into name and folder. Resolving
 * works on real files in a temporary folder, because the result depends on what exists; splitting
 * uses only the path's text.
 */
#include "file_watcher/config_path.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace marplune::file_watcher {
namespace {

using marplune::testing::TempDir;

TEST(ResolveConfigPath, AbsoluteThenCurrentFolderThenItsParent) {
  TempDir dir;
  const auto root = dir.path();
  dir.write("project/quab.yml", "name: p\n");
  dir.write("project/sub/other.txt", "");
  dir.write("project/sub/deeper/x", "");
  // An absolute path ignores the current folder, known or not, and may name a folder; if it does
  // not exist, nothing else is tried. A relative one is looked up in the current folder and then
  // one level up, no further: from project/sub/deeper the file in project is out of reach.
  const struct {
    std::filesystem::path path;
    std::optional<std::filesystem::path> current;
    std::optional<std::filesystem::path> expected;
  } rows[] = {
      {.path = root / "project/quab.yml", .current = std::nullopt, .expected = root / "project/quab.yml"},
      {.path = root / "project/quab.yml", .current = root / "elsewhere", .expected = root / "project/quab.yml"},
      {.path = root / "project", .current = std::nullopt, .expected = root / "project"},
      {.path = root / "missing.yml", .current = root / "project", .expected = std::nullopt},
      {.path = "quab.yml", .current = root / "project", .expected = root / "project/quab.yml"},
      {.path = "quab.yml", .current = root / "project/sub", .expected = root / "project/quab.yml"},
      {.path = "quab.yml", .current = root / "project/sub/deeper", .expected = std::nullopt},
      {.path = "quab.yml", .current = std::nullopt, .expected = std::nullopt},
      {.path = "quab.yml", .current = std::filesystem::path("/"), .expected = std::nullopt},
      {.path = "sub/other.txt", .current = root / "project", .expected = root / "project/sub/other.txt"},
  };
  for (const auto& row : rows) {
    const auto resolved = resolve_config_path(row.path, row.current);
    EXPECT_EQ(resolved, row.expected) << row.path << " in " << row.current.value_or("(unknown)");
  }
}

TEST(ConfigPathPieces, LastComponentAndParentFolder) {
  // A trailing slash or /. is skipped, where std::filesystem's filename() would give an empty name
  // or a dot. A path ending in .. has a parent but no name. An empty parent, as for a bare
  // quab.yml, means the path has no folder part; no value at all is given for / and the empty
  // path.
  const struct {
    std::filesystem::path path;
    std::optional<std::string> name;
    std::optional<std::filesystem::path> parent;
  } rows[] = {
      {.path = "quab.yml", .name = "quab.yml", .parent = ""},
      {.path = "/srv/app/quab.yml", .name = "quab.yml", .parent = "/srv/app"},
      {.path = "app/quab.yml/", .name = "quab.yml", .parent = "app"},
      {.path = "app/quab.yml/.", .name = "quab.yml", .parent = "app"},
      {.path = "./quab.yml", .name = "quab.yml", .parent = "."},
      {.path = "/quab.yml", .name = "quab.yml", .parent = "/"},
      {.path = "/", .name = std::nullopt, .parent = std::nullopt},
      {.path = "", .name = std::nullopt, .parent = std::nullopt},
      {.path = "app/..", .name = std::nullopt, .parent = "app"},
      {.path = "..", .name = std::nullopt, .parent = ""},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(last_component(row.path), row.name) << row.path;
    EXPECT_EQ(parent_folder(row.path), row.parent) << row.path;
  }
}

}  // namespace
}  // namespace marplune::file_watcher
