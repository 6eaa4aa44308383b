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
  const struct {
    std::filesystem::path path;
    std::optional<std::filesystem::path> current;
    std::optional<std::filesystem::path> expected;
  } rows[] = {
      {root / "project/quab.yml", std::nullopt, root / "project/quab.yml"},
      {root / "project/quab.yml", root / "elsewhere", root / "project/quab.yml"},
      {root / "project", std::nullopt, root / "project"},
      {root / "missing.yml", root / "project", std::nullopt},
      {"quab.yml", root / "project", root / "project/quab.yml"},
      {"quab.yml", root / "project/sub", root / "project/quab.yml"},
      {"quab.yml", root / "project/sub/deeper", std::nullopt},
      {"quab.yml", std::nullopt, std::nullopt},
      {"quab.yml", std::filesystem::path("/"), std::nullopt},
      {"sub/other.txt", root / "project", root / "project/sub/other.txt"},
  };
  for (const auto& row : rows) {
    const auto resolved = resolve_config_path(row.path, row.current);
    EXPECT_EQ(resolved, row.expected) << row.path << " in " << row.current.value_or("(unknown)");
  }
}

TEST(ConfigPathPieces, LastComponentAndParentFolder) {
  const struct {
    std::filesystem::path path;
    std::optional<std::string> name;
    std::optional<std::filesystem::path> parent;
  } rows[] = {
      {"quab.yml", "quab.yml", ""},         {"/srv/app/quab.yml", "quab.yml", "/srv/app"},
      {"app/quab.yml/", "quab.yml", "app"}, {"app/quab.yml/.", "quab.yml", "app"},
      {"./quab.yml", "quab.yml", "."},      {"/quab.yml", "quab.yml", "/"},
      {"/", std::nullopt, std::nullopt},    {"", std::nullopt, std::nullopt},
      {"app/..", std::nullopt, "app"},      {"..", std::nullopt, ""},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(last_component(row.path), row.name) << row.path;
    EXPECT_EQ(parent_folder(row.path), row.parent) << row.path;
  }
}

}  // namespace
}  // namespace marplune::file_watcher
