/*
 * Checks how a slash-separated path is split into its last component and the folder before it, and
 * which names count as a project file. Both split functions run over the same table, so each path
 * pins the two results together.
 */
#include "commands/project_files/project_file_paths.hpp"

#include <gtest/gtest.h>

namespace marplune::commands {
namespace {

TEST(ProjectFilePaths, LastComponentAndFolderPartOfSlashSeparatedPaths) {
  const struct {
    std::string path;
    // An empty folder and nullopt differ: "quab.yml" has a name and the folder "", while "/" or
    // "a/.." has no usable last component and gives nullopt for both. Trailing slashes and "."
    // parts are skipped, but the folder keeps its own spelling, as in "a//b".
    std::optional<std::string_view> name, folder;
  } rows[] = {
      {.path = "quab.yml", .name = "quab.yml", .folder = ""},
      {.path = "/p/quab.yml", .name = "quab.yml", .folder = "/p"},
      {.path = "/quab.yml", .name = "quab.yml", .folder = "/"},
      {.path = "/./quab.yml", .name = "quab.yml", .folder = "/"},
      {.path = "a/quab.yml/", .name = "quab.yml", .folder = "a"},
      {.path = "a/quab.yml/.", .name = "quab.yml", .folder = "a"},
      {.path = "a/./quab.yml", .name = "quab.yml", .folder = "a"},
      {.path = "./quab.yml", .name = "quab.yml", .folder = "."},
      {.path = "a//b//quab.yml", .name = "quab.yml", .folder = "a//b"},
      {.path = "C:\\p\\quab.yml", .name = "C:\\p\\quab.yml", .folder = ""},  // a backslash is part of a Linux name
      {.path = "", .name = std::nullopt, .folder = std::nullopt},
      {.path = "/", .name = std::nullopt, .folder = std::nullopt},
      {.path = ".", .name = std::nullopt, .folder = std::nullopt},
      {.path = "..", .name = std::nullopt, .folder = std::nullopt},
      {.path = "a/..", .name = std::nullopt, .folder = std::nullopt},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(last_component(row.path), row.name) << row.path;
    EXPECT_EQ(folder_part(row.path), row.folder) << row.path;
  }
}

TEST(ProjectFilePaths, OnlyTheTwoExactProjectFileNamesCount) {
  for (const std::string name : {"quab.yml", "quab.yaml"}) EXPECT_TRUE(is_project_file_name(name)) << name;
  // The comparison is exact, so letter case and surrounding blanks matter here, unlike the
  // trimming done for .gitignore lines.
  for (const std::string name : {"Quab.yml", "quab.YML", "quab.yml ", " quab.yml", "quab.json", "quab", ""}) {
    EXPECT_FALSE(is_project_file_name(name)) << name;
  }
}

}  // namespace
}  // namespace marplune::commands
