/*
 * Checks how the path of a project file is resolved, how the file is created and loaded, and how
 * the command table answers for these functions. A relative name is searched in the current folder
 * and then in its parent, while creating takes the path as given. A save replaces the file through
 * a temporary one, and loading clears away those that killed saves left behind. Tests of relative
 * paths move the whole process into another folder, so they must not share a process with tests
 * running at the same time.
 */
#include "commands/project_files/project_file_commands.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "common/file_io.hpp"
#include "support/mid_save_child.hpp"
#include "support/temp_dir.hpp"

namespace marplune::commands {
namespace {

using marplune::testing::TempDir;

// Moves the process into a folder for one scope; relative project paths are taken against it.
class ScopedCurrentFolder {
 public:
  // The old folder is read in the initializer, before the body moves the process; read any later,
  // it would be the new folder.
  explicit ScopedCurrentFolder(const std::filesystem::path& folder) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  // A copy would move the process back a second time, at a moment nobody expects.
  ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
  ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;
  // Tests declare this object after their TempDir, so it is destroyed first and the process has
  // left the folder by the time the TempDir goes.
  ~ScopedCurrentFolder() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

// Sorted because directory_iterator has no fixed order. Hidden names are included, so a forgotten
// temporary file shows up.
std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ProjectFileCommands, ResolvingRefusesEveryOtherNameWithoutTouchingTheDisk) {
  // Near misses: another case, a trailing space, no file name at all, a byte that is not UTF-8. A
  // backslash separates nothing on POSIX, so the Windows path is one long name.
  for (const std::string path :
       {"/p/notes.txt", "/p/Quab.yml", "/p/quab.yml ", "", "/", "/p/..", "C:\\p\\quab.yml", "/p/quab\xff.yml"}) {
    EXPECT_EQ(resolve_project_file_path(path).error().text(),
              "Config error: Config file must be named quab.yml or quab.yaml")
        << path;
  }
}

TEST(ProjectFileCommands, AbsolutePathIsReadThroughItsCanonicalFolder) {
  TempDir root;
  root.write("real/quab.yaml", "name: x\n");
  std::filesystem::create_directory_symlink(root.path() / "real", root.path() / "link");
  // The temporary folder may itself lie behind a link, so the expected paths start from its
  // canonical form.
  const auto canonical_root = std::filesystem::canonical(root.path());

  EXPECT_EQ(*resolve_project_file_path((root.path() / "link/quab.yaml").string()), canonical_root / "real/quab.yaml");
  // A "." in the middle and a slash at the end do not count as part of the name.
  EXPECT_EQ(*resolve_project_file_path((root.path() / "link/./quab.yaml/").string()),
            canonical_root / "real/quab.yaml");
  // A folder that does not exist leaves the path as it stands, for the read to report.
  EXPECT_EQ(*resolve_project_file_path((root.path() / "gone/quab.yml").string()), root.path() / "gone/quab.yml");
}

TEST(ProjectFileCommands, RelativePathIsLookedUpInTheCurrentFolderThenItsParent) {
  TempDir root;
  std::filesystem::create_directories(root.path() / "project/sub");
  const auto project = std::filesystem::canonical(root.path() / "project");
  ScopedCurrentFolder inside(project / "sub");

  EXPECT_EQ(*resolve_project_file_path("quab.yml"), "quab.yml");  // nowhere: as given
  // The order of the writes matters: first only the parent has the file and it is found there,
  // then the one in the current folder wins although the parent's still exists.
  root.write("project/quab.yml", "name: parent\n");
  EXPECT_EQ(*resolve_project_file_path("quab.yml"), project / "quab.yml");
  root.write("project/sub/quab.yml", "name: here\n");
  EXPECT_EQ(*resolve_project_file_path("quab.yml"), project / "sub/quab.yml");
}

TEST(ProjectFileCommands, CreateWritesTheTextUnchanged) {
  TempDir project;
  const struct {
    std::string name, yaml;
  } rows[] = {
      {"quab.yml", "name: demo\nbees:\n  web:\n    command: npm run dev\n"},
      {"quab.yaml", "name: [unclosed\n\t: not yaml at all"},  // never parsed
      {"quab.yml", ""},
  };
  // The third row writes quab.yml again, so an empty text must replace the earlier content.
  for (const auto& row : rows) {
    const auto path = project.path() / row.name;
    ASSERT_TRUE(create_quab_config(path.string(), row.yaml)) << row.name;
    EXPECT_EQ(*read_whole_file(path), row.yaml);
  }
  // Two names from three writes, and no temporary file left beside them.
  EXPECT_EQ(names_in(project.path()), (std::vector<std::string>{"quab.yaml", "quab.yml"}));
}

TEST(ProjectFileCommands, CreateRefusesOtherNamesAndReportsFailedWrites) {
  TempDir project;
  const std::string dir = project.path().string();
  // The name is checked before the disk: the folder "sub" does not exist, yet the error is about
  // QUAB.YML. Messages quote the last part of the path, with a stray \xe9 shown as U+FFFD. A
  // trailing slash passes the name check and then fails in the write.
  const struct {
    std::string path, error;
  } rows[] = {
      {dir + "/notes.txt", "Config error: Can only write quab.yml files, not: notes.txt"},
      {dir + "/sub/QUAB.YML", "Config error: Can only write quab.yml files, not: QUAB.YML"},
      {dir + "/caf\xe9", "Config error: Can only write quab.yml files, not: caf\uFFFD"},
      {"", "Config error: Can only write quab.yml files, not: "},
      {dir + "/missing/quab.yml",
       "Config error: Failed to write " + dir + "/missing/quab.yml: No such file or directory (os error 2)"},
      {dir + "/quab.yml/", "Config error: Failed to write " + dir + "/quab.yml/: Is a directory (os error 21)"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(create_quab_config(row.path, "name: x\n").error().text(), row.error) << row.path;
  EXPECT_TRUE(names_in(project.path()).empty());
}

// A folder named like the project file must not receive the temporary file of the replacement.
TEST(ProjectFileCommands, CreateOverAFolderNamedLikeTheFileLeavesItEmpty) {
  TempDir project;
  std::filesystem::create_directory(project.path() / "quab.yml");
  // With "/" or "/." at the end, the parent of the path is the folder itself, and a temporary file
  // made there would land inside it.
  for (const std::string suffix : {"", "/", "/."}) {
    const auto path = (project.path() / "quab.yml").string() + suffix;
    EXPECT_FALSE(create_quab_config(path, "name: x\n")) << path;
  }
  EXPECT_TRUE(names_in(project.path() / "quab.yml").empty());
  EXPECT_EQ(names_in(project.path()), std::vector<std::string>{"quab.yml"});
}

TEST(ProjectFileCommands, CreateReplacesAtomicallyKeepingModeAndLinks) {
  TempDir project;
  const auto real = project.write("shared/quab.yml", "name: old\n");
  ::chmod(real.c_str(), 0640);
  const auto link = project.path() / "quab.yml";
  std::filesystem::create_symlink(real, link);

  // A rename onto the link's own path would turn the link into a plain file, so the save has to
  // work on the link's target.
  ASSERT_TRUE(create_quab_config(link.string(), "name: new\n"));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(*read_whole_file(real), "name: new\n");
  struct stat written {};
  ::stat(real.c_str(), &written);
  // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits.
  EXPECT_EQ(written.st_mode & 07777, 0640u);
  EXPECT_EQ(names_in(project.path() / "shared"), std::vector<std::string>{"quab.yml"});
}

// A save killed midway left quab.yml.tmp-XXXXXX in the project folder, an untracked file in the
// user's repository that no later start removed; the page loads every open project at start.
TEST(ProjectFileCommands, LoadRemovesTheTemporaryFilesOfSavesKilledMidway) {
  TempDir project;
  const auto file = project.write("quab.yml", "name: shop\n");
  const auto gitignore = project.write(".gitignore", "node_modules\n");
  const std::string large = "name: shop\n# " + std::string(1 << 20, 'x') + "\n";
  marplune::testing::die_mid_save([&] { (void)create_quab_config(file.string(), large); });
  // A leftover of .gitignore has to go as well, although it is quab.yml that gets loaded.
  marplune::testing::die_mid_save([&] { (void)replace_file_atomically(gitignore, large); });
  // Two real files and one temporary file from each killed save; without this check the test would
  // pass even if nothing had been left to remove.
  ASSERT_EQ(names_in(project.path()).size(), 4u) << "the killed saves left their temporary files";
  ASSERT_TRUE(load_quab_config(file.string()));
  EXPECT_EQ(names_in(project.path()), (std::vector<std::string>{".gitignore", "quab.yml"}));
}

// The parent of a bare file name is an empty path, which the save has to take as the current
// folder.
TEST(ProjectFileCommands, CreateTakesARelativePathAgainstTheCurrentFolder) {
  TempDir project;
  ScopedCurrentFolder inside(project.path());
  ASSERT_TRUE(create_quab_config("quab.yml", "name: here\n"));
  EXPECT_EQ(*read_whole_file(project.path() / "quab.yml"), "name: here\n");
}

TEST(ProjectFileCommands, LoadReadsTheResolvedFileAndPassesLoaderErrorsOn) {
  TempDir root;
  const auto file = root.write("app/quab.yaml", "name: demo\nbees:\n  web:\n    command: npm run dev\n");
  const auto loaded = load_quab_config(file.string());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->name, "demo");
  EXPECT_EQ(loaded->bees.find("web")->command, "npm run dev");

  // An empty file cannot be loaded, though create_quab_config writes one without complaint.
  root.write("broken/quab.yml", "");
  EXPECT_TRUE(load_quab_config((root.path() / "broken/quab.yml").string())
                  .error()
                  .text()
                  .starts_with("Config error: Failed to parse YAML: "));

  // Found nowhere: the read error names the path as it was given.
  ScopedCurrentFolder inside(root.path());
  EXPECT_EQ(load_quab_config("quab.yml").error().text(),
            "Config error: Failed to read quab.yml: No such file or directory (os error 2)");
  // The name is refused before any read, so the error is not about a missing file.
  EXPECT_EQ(load_quab_config("quab.txt").error().text(),
            "Config error: Config file must be named quab.yml or quab.yaml");
}

TEST(ProjectFileCommands, TableAnswersWithRepliesAndRejectionTexts) {
  TempDir project;
  project.write("quab.yml", "name: demo\n");
  CommandTable table;
  register_project_file_commands(table);
  CommandContext context;
  auto call = [&](const std::string& name, const Json& arguments) {
    // Looks the handler up by name, wraps the JSON arguments and calls it. The result of find is
    // dereferenced unchecked, so the name must be a registered one.
    return (*table.find(name))(table.arguments(name, arguments), context);
  };
  const std::string dir = project.path().string();

  // Keys missing from the YAML still appear in the reply, as null, an empty object or an empty
  // list.
  EXPECT_EQ(call("load_quab_config", {{"path", dir + "/quab.yml"}}),
            R"({"name":"demo","icon":null,"bees":{},"bee_order":[]})");
  // A command with nothing to return answers with JSON null.
  EXPECT_EQ(call("create_quab_config", {{"path", dir + "/quab.yml"}, {"configYaml", "name: b\n"}}), "null");
  // These three calls build on each other: not ignored at first, then set, then seen as ignored.
  EXPECT_EQ(call("check_gitignore_quab", {{"dir", dir}}), "false");
  EXPECT_EQ(call("set_gitignore_quab", {{"dir", dir}, {"ignore", true}}), "null");
  EXPECT_EQ(call("check_gitignore_quab", {{"dir", dir}}), "true");
  EXPECT_EQ(call("create_quab_config", {{"path", dir + "/x.txt"}, {"configYaml", ""}}).error(),
            "Config error: Can only write quab.yml files, not: x.txt");
  EXPECT_EQ(
      call("create_quab_config", {{"path", dir + "/quab.yml"}}).error(),
      "invalid args `configYaml` for command `create_quab_config`: command create_quab_config missing required key "
      "configYaml");
  // A string is refused where a boolean is expected; "yes" is not converted.
  EXPECT_EQ(call("set_gitignore_quab", {{"dir", dir}, {"ignore", "yes"}}).error(),
            "invalid args `ignore` for command `set_gitignore_quab`: invalid type: string \"yes\", expected a boolean");
}

}  // namespace
}  // namespace marplune::commands
