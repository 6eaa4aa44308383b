#include "commands/project_files/project_file_paths.hpp"

#include <gtest/gtest.h>

namespace marplune::commands {
namespace {

TEST(ProjectFilePaths, LastComponentAndFolderPartOfSlashSeparatedPaths) {
  const struct {
    std::string path;
    std::optional<std::string_view> name, folder;
  } rows[] = {
      {"quab.yml", "quab.yml", ""},
      {"/p/quab.yml", "quab.yml", "/p"},
      {"/quab.yml", "quab.yml", "/"},
      {"/./quab.yml", "quab.yml", "/"},
      {"a/quab.yml/", "quab.yml", "a"},
      {"a/quab.yml/.", "quab.yml", "a"},
      {"a/./quab.yml", "quab.yml", "a"},
      {"./quab.yml", "quab.yml", "."},
      {"a//b//quab.yml", "quab.yml", "a//b"},
      {"C:\\p\\quab.yml", "C:\\p\\quab.yml", ""},  // a backslash is part of a Linux name
      {"", std::nullopt, std::nullopt},
      {"/", std::nullopt, std::nullopt},
      {".", std::nullopt, std::nullopt},
      {"..", std::nullopt, std::nullopt},
      {"a/..", std::nullopt, std::nullopt},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(last_component(row.path), row.name) << row.path;
    EXPECT_EQ(folder_part(row.path), row.folder) << row.path;
  }
}

TEST(ProjectFilePaths, OnlyTheTwoExactProjectFileNamesCount) {
  for (const std::string name : {"quab.yml", "quab.yaml"}) EXPECT_TRUE(is_project_file_name(name)) << name;
  for (const std::string name : {"Quab.yml", "quab.YML", "quab.yml ", " quab.yml", "quab.json", "quab", ""}) {
    EXPECT_FALSE(is_project_file_name(name)) << name;
  }
}

}  // namespace
}  // namespace marplune::commands
