/*
 * Checks how marker files in a folder lead to proposed commands, and how the result is named and
 * sent as JSON. The main table writes a set of files into a temporary folder, runs the detection
 * and compares the proposals, including their order. Further tests cover the name taken from the
 * path, the reply's key order, the registered command called through its table, and a package.json
 * that must not be read. Missing folders and unreadable markers yield fewer proposals, not errors.
 */
#include "commands/project_files/stack_detection.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <ostream>

#include "support/temp_dir.hpp"

namespace marplune::commands {

// GoogleTest finds PrintTo by argument-dependent lookup, which does not look inside an unnamed
// namespace, so this has to stay outside the one below. It makes a failed comparison show the name
// and command of each entry.
void PrintTo(const DetectedBee& bee, std::ostream* out) { *out << '(' << bee.name << ", " << bee.command << ')'; }

namespace {

using marplune::testing::TempDir;

// Holds dev, start and watch together. The row using it expects Dev and Watch but no Start,
// because start is proposed when dev is absent, as the "start and watch" row shows.
const std::string kAllScripts = R"({"scripts": {"dev": "vite", "start": "node .", "watch": "tsc -w"}})";
const std::string kDevScript = R"({"name": "x", "scripts": {"dev": "vite"}})";

TEST(StackDetection, MarkerFilesGiveTheirProposalsInRuleOrder) {
  const struct {
    std::string case_name;
    std::vector<std::pair<std::string, std::string>> files;
    // The order is part of the expectation, since the vectors are compared element by element.
    // Among npm, cargo, go and pyproject the first match wins: with Cargo.toml and go.mod both
    // present, just the cargo command comes out. Laravel and Docker proposals can join another
    // one.
    std::vector<DetectedBee> bees;
  } rows[] = {
      {"nothing", {{"README.md", "hi"}}, {}},
      {"all npm scripts", {{"package.json", kAllScripts}}, {{"Dev", "npm run dev"}, {"Watch", "npm run watch"}}},
      {"start and watch",
       {{"package.json", R"({"scripts": {"watch": "", "start": ""}})"}},
       {{"Start", "npm start"}, {"Watch", "npm run watch"}}},
      {"scripts is an array", {{"package.json", R"({"scripts": ["dev"]})"}}, {}},
      {"no scripts", {{"package.json", R"({"dev": "vite"})"}}, {}},
      {"script keys only, exact case", {{"package.json", R"({"scripts": {"Dev": "", "build": "dev"}})"}}, {}},
      {"broken package.json still lets other rules run",
       {{"package.json", "{not json"}, {"Cargo.toml", ""}},
       {{"Dev", "cargo watch -x run"}}},
      {"package.json not UTF-8", {{"package.json", "{\"scripts\": {\"dev\": \"\xff\"}}"}}, {}},
      {"npm before cargo", {{"package.json", kDevScript}, {"Cargo.toml", ""}}, {{"Dev", "npm run dev"}}},
      {"cargo before go", {{"Cargo.toml", ""}, {"go.mod", ""}}, {{"Dev", "cargo watch -x run"}}},
      {"laravel and npm",
       {{"composer.json", "{}"}, {"artisan", ""}, {"package.json", kDevScript}},
       {{"Dev", "npm run dev"}, {"Dev", "composer run dev"}}},
      {"plain php", {{"composer.json", "{}"}}, {{"Server", "php -S localhost:8000 -t public"}}},
      {"django with compose",
       {{"manage.py", ""}, {"requirements.txt", ""}, {"docker-compose.yml", ""}},
       {{"Server", "python manage.py runserver"}, {"Docker", "docker compose up"}}},
      {"pyproject only", {{"pyproject.toml", ""}}, {{"Dev", "python app.py"}}},
      {"go before pyproject", {{"pyproject.toml", ""}, {"go.mod", ""}}, {{"Dev", "go run ."}}},
      {"rails", {{"Gemfile", ""}, {"bin/rails", ""}}, {{"Server", "bin/rails server"}}},
      {"Gemfile without bin/rails", {{"Gemfile", ""}}, {}},
      {"one docker proposal for two compose files",
       {{"compose.yml", ""}, {"docker-compose.yml", ""}},
       {{"Docker", "docker compose up"}}},
      {"a folder counts as a marker", {{"go.mod/keep", ""}}, {{"Dev", "go run ."}}},
  };
  for (const auto& row : rows) {
    // A new folder for each row keeps the markers of one case from adding proposals to the next.
    TempDir folder;
    for (const auto& [name, content] : row.files) folder.write(name, content);
    EXPECT_EQ(detect_project_stack(folder.path().string()).bees, row.bees) << row.case_name;
  }
}

TEST(StackDetection, NameIsTheFoldersLastComponent) {
  // The name must be valid UTF-8 for the JSON reply, so the stray byte \xe9 becomes U+FFFD. Paths
  // without a usable last component, such as "/" or "/nowhere/..", fall back to "project".
  const struct {
    std::string dir, name;
  } rows[] = {
      {"/nowhere/my-app", "my-app"},
      {"/nowhere/my-app/", "my-app"},
      {"/nowhere/caf\xe9", "caf\uFFFD"},
      {"/", "project"},
      {"", "project"},
      {"/nowhere/..", "project"},
  };
  for (const auto& row : rows) {
    const auto stack = detect_project_stack(row.dir);
    EXPECT_EQ(stack.name, row.name) << row.dir;
    EXPECT_TRUE(stack.bees.empty()) << row.dir;
  }
}

TEST(StackDetection, ReplyKeepsDeclaredKeyOrder) {
  const DetectedStack stack{"web", {{"Dev", "npm run dev"}}};
  // The ordered form keeps name, command, type as written; sorted keys would put bees before name
  // and command before name.
  EXPECT_EQ(to_compact(to_ordered_json(stack)),
            R"({"name":"web","bees":[{"name":"Dev","command":"npm run dev","type":"command"}]})");
  EXPECT_EQ(to_compact(to_ordered_json(DetectedStack{"empty", {}})), R"({"name":"empty","bees":[]})");
}

TEST(StackDetection, CommandNeverFailsForAFolderThatDoesNotExist) {
  CommandTable table;
  // Registration has to come first, because the result of find is dereferenced below without a
  // check.
  register_stack_commands(table);
  CommandContext context;
  const auto reply = (*table.find("detect_project_stack"))(
      table.arguments("detect_project_stack", Json{{"dir", "/nowhere/app"}}), context);
  EXPECT_EQ(reply, R"({"name":"app","bees":[]})");
}

// A package.json that is a pipe or beyond the bound is passed over unread, like a broken one.
TEST(StackDetection, APipeOrAHugePackageJsonIsPassedOverUnread) {
  TempDir pipe_project;
  const auto pipe = pipe_project.path() / "package.json";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  TempDir huge_project;
  const auto huge = huge_project.write("package.json", kDevScript);
  std::filesystem::resize_file(huge, kPackageJsonLimit + 1);  // sparse, so cheap
  for (const auto* project : {&pipe_project, &huge_project}) {
    // nullopt says that no content was taken. The sparse file begins with a valid dev script, but
    // it is one byte over the limit, so that script must not count.
    EXPECT_EQ(read_stack_markers(project->path().string()).package_json, std::nullopt) << project->path();
  }
}

}  // namespace
}  // namespace marplune::commands
