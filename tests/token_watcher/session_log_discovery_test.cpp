/*
 * Checks how the session log of an agent is found from its kind, its working dir and a home
 * folder. The first tests cover the pure rules: folder names derived from a path, the extension,
 * the sort orders and the header match. The later ones build a folder tree under a temporary home
 * and run the full search, which rests on those rules. Claude logs are found through the folder
 * name, Codex logs by walking dated folders and reading headers, and Gemini has one log for all
 * working dirs. Several tests depend on the order in which files are created, so their steps
 * cannot be rearranged.
 */
#include "token_watcher/session_log_discovery.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "token_watcher/session_log_rules.hpp"
#include "watcher_fakes.hpp"

namespace marplune::token_watcher {
namespace {

namespace fs = std::filesystem;
using marplune::testing::TempDir;
using testing::append_to;
using testing::create_after_tick;

// Both names come from the same path: the project name changes only "/", the sanitized one also
// changes "_", ".", blanks, backslashes, colons and non-ASCII characters. For
// "/home/user/my_app.v2" the first keeps "my_app.v2" and the second gives "my-app-v2".
TEST(ClaudeFolderNames, PartNameReplacesSlashesSanitizedNameEverythingElse) {
  const struct {
    std::string working_dir, project_name, sanitized_name;
  } rows[] = {
      {.working_dir = "/home/user/app", .project_name = "-home-user-app", .sanitized_name = "-home-user-app"},
      {.working_dir = "/home/user/my_app.v2",
       .project_name = "-home-user-my_app.v2",
       .sanitized_name = "-home-user-my-app-v2"},
      {.working_dir = "/srv/Two Words", .project_name = "-srv-Two Words", .sanitized_name = "-srv-Two-Words"},
      // One "-" per UTF-16 code unit: one for "\u00FC", two for the emoji beyond the BMP.
      {.working_dir = "/home/j\xC3\xBCrgen/\xF0\x9F\x90\x9D",
       .project_name = "-home-j\xC3\xBCrgen-\xF0\x9F\x90\x9D",
       .sanitized_name = "-home-j-rgen---"},
      {.working_dir = "/srv/\xE2\x9C\x93ok", .project_name = "-srv-\xE2\x9C\x93ok", .sanitized_name = "-srv--ok"},
      {.working_dir = "C:\\work\\app", .project_name = "C:\\work\\app", .sanitized_name = "C--work-app"},
      {.working_dir = ".", .project_name = ".", .sanitized_name = "-"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.working_dir);
    EXPECT_EQ(claude_project_folder_name(row.working_dir), row.project_name);
    EXPECT_EQ(claude_sanitized_folder_name(row.working_dir), row.sanitized_name);
  }
  // These names cannot stand for one folder below a parent: joined to a path, "" and "." stay at
  // the parent and ".." leaves it. The explicit length 3 keeps the NUL byte inside the view, which
  // would otherwise end at "a".
  for (const std::string_view name :
       {std::string_view(""), std::string_view("."), std::string_view(".."), std::string_view("a\0b", 3)}) {
    EXPECT_FALSE(is_single_folder_name(name)) << name;
  }
  EXPECT_TRUE(is_single_folder_name("-home-user-app"));
}

std::string repeated(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

const std::string kSmile = "\xF0\x9F\x98\x80";

// Working dirs of 363 and 262 UTF-16 code units, and the folders Claude Code made for them.
const struct LongFolder {
  // The full name is the sanitized form before any cut. It is pure ASCII, so its bytes and UTF-16
  // units coincide and the tests can cut it with substr.
  std::string working_dir, full_name, hash;
} kLongFolders[] = {
    {"/tmp/tokens-claude/w/" + std::string(120, 'a') + "/" + repeated("b_c", 60) + "/" +
         repeated("\xC3\xA9" + kSmile + "d", 10),
     "-tmp-tokens-claude-w-" + std::string(120, 'a') + "-" + repeated("b-c", 60) + "-" + repeated("---d", 10),
     "ikciz7"},
    {"/tmp/tokens-claude/w2/" + std::string(170, 'x') + "/" + repeated("q" + kSmile, 20) + "/more.dir",
     "-tmp-tokens-claude-w2-" + std::string(170, 'x') + "-" + repeated("q--", 20) + "-more-dir", "dhtbfn"},
};

// A name longer than the limit becomes its first units, a "-" and a hash of the working dir; a
// name exactly at the limit stays whole.
TEST(ClaudeFolderNames, NamesPastTwoHundredUnitsAreCutAndHashed) {
  for (const auto& folder : kLongFolders) {
    SCOPED_TRACE(folder.hash);
    EXPECT_EQ(claude_path_hash(folder.working_dir), folder.hash);
    EXPECT_EQ(claude_sanitized_folder_name(folder.working_dir),
              folder.full_name.substr(0, kClaudeFolderNameLimit) + "-" + folder.hash);
  }
  // The leading "/" plus limit - 1 letters make exactly the limit, the longest name that gets no
  // hash.
  const std::string at_limit = "/" + std::string(kClaudeFolderNameLimit - 1, 'a');
  EXPECT_EQ(claude_sanitized_folder_name(at_limit), "-" + std::string(kClaudeFolderNameLimit - 1, 'a'));
  // One more letter tips it over. The cut drops the "b" again, so only the hash, taken over the
  // whole path, tells this folder from others with the same start.
  EXPECT_EQ(claude_sanitized_folder_name(at_limit + "b"),
            "-" + std::string(kClaudeFolderNameLimit - 1, 'a') + "-" + claude_path_hash(at_limit + "b"));

  // The hash is written in base 36. For "a" it is the code unit 97 = 2 * 36 + 25, and digit 25 is
  // "p", hence "2p".
  const struct {
    std::string text, hash;
  } hashes[] = {
      {"", "0"},
      {"a", "2p"},
      // Its 32-bit hash is -2^31, whose magnitude has no 32-bit signed form.
      {"polygenelubricants", "zik0zk"},
  };
  for (const auto& row : hashes) EXPECT_EQ(claude_path_hash(row.text), row.hash) << row.text;
}

// A name that is nothing but ".jsonl" counts as a hidden file without an extension, as in
// std::filesystem, while "..jsonl" has the stem "." and does count.
TEST(SessionLogRules, OnlyTheExactJsonlExtensionCounts) {
  const struct {
    const char* name;
    bool counts;
  } rows[] = {
      {"5f0c.jsonl", true}, {"..jsonl", true}, {".jsonl", false}, {"a.JSONL", false},  {"a.jsonl.bak", false},
      {"jsonl", false},     {"a.", false},     {"..", false},     {"a.b.jsonl", true},
  };
  for (const auto& row : rows) EXPECT_EQ(has_jsonl_extension(row.name), row.counts) << row.name;
}

TEST(SessionLogRules, NewestEntryWinsAndTheLaterListedBreaksTies) {
  // The two entries with the highest times, 900 and 999, lack the exact extension and must drop
  // out before times are compared. One of the tied entries is a folder, which both functions
  // accept.
  const std::vector<FolderEntry> entries = {
      {"old.jsonl", false, {100, 0}},    {"tie-first.jsonl", false, {200, 5}}, {"tie-second.jsonl", true, {200, 5}},
      {"newest.JSONL", false, {900, 0}}, {"notes.txt", false, {999, 0}},
  };
  EXPECT_EQ(newest_jsonl_entry(entries), "tie-second.jsonl");
  EXPECT_EQ(newest_jsonl_entry({{"a.txt", false, {1, 0}}}), std::nullopt);
  // Here tied entries keep the order they were listed in, so the first name is not the one
  // newest_jsonl_entry picks. The two functions cannot stand in for each other when times are
  // equal.
  EXPECT_EQ(jsonl_names_newest_first(entries),
            (std::vector<std::string>{"tie-first.jsonl", "tie-second.jsonl", "old.jsonl"}));
}

// Names compare byte by byte, so "9" comes before "10" because its first byte is higher, and "09"
// comes last. Zero-padded dates therefore sort newest first, but unpadded ones need not.
TEST(SessionLogRules, FoldersSortByDescendingBytesAndLinksAreNoFolders) {
  const auto folder = [](std::string name) { return FolderEntry{std::move(name), true, {}}; };
  const struct {
    const char* name;
    std::vector<FolderEntry> entries;
    std::vector<std::string> expected;
  } rows[] = {
      {"years", {folder("2024"), folder("2025")}, {"2025", "2024"}},
      {"byte order, not numeric", {folder("10"), folder("9"), folder("09")}, {"9", "10", "09"}},
      {"letters before digits", {folder("2025"), folder("archive")}, {"archive", "2025"}},
      {"a prefix after the longer name", {folder("202"), folder("2025")}, {"2025", "202"}},
      {"files and links left out", {folder("01"), {"02", false, {}}, {"x.jsonl", false, {}}}, {"01"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(folder_names_descending(row.entries), row.expected);
  }
}

// A line matches only if it is a session_meta record whose decoded cwd equals the working dir
// exactly and which does not describe a subagent's thread. White space may follow the JSON, other
// text may not.
TEST(SessionLogRules, CodexHeaderMatchesTheWorkingDirByteForByte) {
  // The cwd goes into the JSON unescaped, so each row supplies it already escaped: "\/work\/app"
  // decodes to the plain path and matches, while "\\work\\app" decodes to one with backslashes and
  // does not.
  const auto header = [](const std::string& cwd) {
    return R"({"timestamp":"2025-10-01T10:00:00Z","type":"session_meta","payload":{"id":"s1","cwd":")" + cwd +
           R"(","originator":"codex_cli_rs"}})";
  };
  const struct {
    const char* name;
    std::string line;
    bool matches;
  } rows[] = {
      {"same folder", header("/work/app"), true},
      {"escaped solidus", header("\\/work\\/app"), true},
      {"trailing white space", header("/work/app") + " \t\r", true},
      {"letter case", header("/work/App"), false},
      {"backslashes", header("\\\\work\\\\app"), false},
      {"trailing separator", header("/work/app/"), false},
      {"text after the value", header("/work/app") + " x", false},
      {"another line type", R"({"type":"turn_context","payload":{"cwd":"/work/app"}})", false},
      {"a subagent's thread",
       R"({"type":"session_meta","payload":{"id":"019f624a","cwd":"/work/app","parent_thread_id":"019f6249",)"
       R"("source":{"subagent":{"thread_spawn":{"parent_thread_id":"019f6249","depth":1}}},)"
       R"("thread_source":"subagent"}})",
       false},
      {"a source named by text", R"({"type":"session_meta","payload":{"cwd":"/work/app","source":"cli"}})", true},
      {"cwd that is not a string", R"({"type":"session_meta","payload":{"cwd":["/work/app"]}})", false},
      {"not JSON", "session_meta /work/app", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(is_codex_session_header_for(row.line, "/work/app"), row.matches);
  }
}

// A link to a folder is still listed, but as something other than a folder, so a search that
// enters only folders does not follow it.
TEST(ListFolder, ReportsFoldersButNeverALinkToOne) {
  TempDir dir;
  fs::create_directories(dir.path() / "real");
  fs::create_directory_symlink(dir.path() / "real", dir.path() / "link");
  dir.write("file.jsonl", "{}\n");
  auto entries = list_folder(dir.path());
  ASSERT_TRUE(entries);
  // Directory order is unspecified; the map makes the comparison independent of it.
  std::map<std::string, bool> is_folder;
  for (const auto& entry : *entries) is_folder[entry.name] = entry.is_folder;
  EXPECT_EQ(is_folder, (std::map<std::string, bool>{{"file.jsonl", false}, {"link", false}, {"real", true}}));
  // A path that cannot be listed gives an empty optional, which differs from an existing folder
  // with no entries.
  EXPECT_FALSE(list_folder(dir.path() / "missing"));
  EXPECT_FALSE(list_folder(dir.path() / "file.jsonl"));
}

// Gives each test its own home. Only paths are prepared here: the agent folders do not exist until
// a test writes into them, which lets tests cover their absence.
class SessionLogDiscovery : public ::testing::Test {
 protected:
  // Must stay declared before the two paths, since members are initialized in declaration order
  // and both paths are built from it.
  TempDir home;
  fs::path projects = home.path() / ".claude" / "projects";
  fs::path sessions = home.path() / ".codex" / "sessions";

  std::optional<fs::path> find(AgentKind kind, std::string_view working_dir) {
    return find_session_log(kind, working_dir, home.path());
  }

  // Ends with a line feed so that tests can append further records after it or put lines in front.
  static std::string codex_header(const std::string& cwd) {
    return R"({"type":"session_meta","payload":{"id":"0199","cwd":")" + cwd +
           R"(","cli_version":"0.46.0"}})"
           "\n";
  }
};

TEST_F(SessionLogDiscovery, ClaudeTakesTheSessionCreatedLastNotTheOneWrittenLast) {
  const fs::path folder = projects / "-home-user-app";
  create_after_tick(folder / "older.jsonl", "{}\n");
  create_after_tick(folder / "newer.jsonl", "{}\n");
  // This file and the next two are created after newer.jsonl, so each would win on time alone if
  // its name were accepted.
  create_after_tick(folder / "notes.txt", "");
  create_after_tick(folder / ".jsonl", "");
  create_after_tick(folder / "backup.jsonl.bak", "");
  // Makes older.jsonl the one modified last while its creation time stays, so a choice by
  // modification time would fail here.
  append_to(folder / "older.jsonl", "{\"type\":\"user\"}\n");
  EXPECT_EQ(find(AgentKind::Claude, "/home/user/app"), folder / "newer.jsonl");

  // A folder carrying the extension is a candidate like a file.
  std::this_thread::sleep_for(std::chrono::milliseconds(15));
  fs::create_directories(folder / "latest.jsonl");
  EXPECT_EQ(find(AgentKind::Claude, "/home/user/app"), folder / "latest.jsonl");
}

TEST_F(SessionLogDiscovery, ClaudeFindsNothingWithoutSessionsOrFolder) {
  // A folder that exists but holds no .jsonl entry must give the same result as a missing one.
  fs::create_directories(projects / "-home-user-empty");
  append_to(projects / "-home-user-empty" / "a.txt", "");
  EXPECT_EQ(find(AgentKind::Claude, "/home/user/empty"), std::nullopt);
  EXPECT_EQ(find(AgentKind::Claude, "/home/user/missing"), std::nullopt);
  // "." and ".." would name "projects" itself or its parent, never a project's folder.
  append_to(projects / "stray.jsonl", "{}\n");
  // This is where ".." would lead, as stray.jsonl is where "." would. Both files exist so that
  // following either name would return a log instead of nothing.
  append_to(home.path() / ".claude" / "outside.jsonl", "{}\n");
  EXPECT_EQ(find(AgentKind::Claude, "."), std::nullopt);
  EXPECT_EQ(find(AgentKind::Claude, ".."), std::nullopt);
}

// Claude Code names the folder of a working dir with "_", ".", blanks or non-ASCII by replacing
// every such character too; the plain rule alone would never find those sessions.
TEST_F(SessionLogDiscovery, ClaudeFallsBackToTheSanitizedFolderName) {
  // Only the sanitized folder exists at this point, so the lookup by project name fails and the
  // second name is tried.
  append_to(projects / "-home-user-my-app-v2" / "s.jsonl", "{}\n");
  EXPECT_EQ(find(AgentKind::Claude, "/home/user/my_app.v2"), projects / "-home-user-my-app-v2" / "s.jsonl");

  // Once the folder with the plain name holds a session, its log is returned although the
  // sanitized folder still has one.
  append_to(projects / "-home-user-my_app.v2" / "t.jsonl", "{}\n");
  EXPECT_EQ(find(AgentKind::Claude, "/home/user/my_app.v2"), projects / "-home-user-my_app.v2" / "t.jsonl");

  // The name "." is refused as a folder, but its sanitized form "-" is an ordinary name and is
  // looked up.
  append_to(projects / "-" / "dot.jsonl", "{}\n");
  EXPECT_EQ(find(AgentKind::Claude, "."), projects / "-" / "dot.jsonl");
}

TEST_F(SessionLogDiscovery, ClaudeFindsTheCutAndHashedFolderOfALongWorkingDir) {
  const LongFolder& long_folder = kLongFolders[0];
  const std::string prefix = long_folder.full_name.substr(0, kClaudeFolderNameLimit) + "-";
  // Another working dir with the same first 200 units has a folder of its own.
  append_to(projects / (prefix + "1x2y3z") / "other.jsonl", "{}\n");
  // Both folders share everything up to the hash, so finding this one requires the hash of the
  // full working dir and not just a match on the prefix.
  append_to(projects / (prefix + long_folder.hash) / "mine.jsonl", "{}\n");
  EXPECT_EQ(find(AgentKind::Claude, long_folder.working_dir), projects / (prefix + long_folder.hash) / "mine.jsonl");
}

// Years, months and days are each walked in descending order, and the first day with a matching
// header ends the search. A day whose logs all belong to other working dirs is passed over.
TEST_F(SessionLogDiscovery, CodexSearchesTheNewestDayFirstInByteOrder) {
  const std::string other = codex_header("/work/other");
  const std::string mine = codex_header("/work/app");
  append_to(sessions / "2024" / "12" / "31" / "rollout-a.jsonl", mine);
  append_to(sessions / "2025" / "10" / "01" / "rollout-b.jsonl", mine);
  append_to(sessions / "2025" / "9" / "30" / "rollout-c.jsonl", other);
  // Unpadded "9" sorts after "10" in descending byte order, so it is searched first.
  EXPECT_EQ(find(AgentKind::Codex, "/work/app"), sessions / "2025" / "10" / "01" / "rollout-b.jsonl");
  // Now 2025/9/30 holds a match too, so the search ends there and no longer reaches 2025/10/01.
  append_to(sessions / "2025" / "9" / "30" / "rollout-d.jsonl", mine);
  EXPECT_EQ(find(AgentKind::Codex, "/work/app"), sessions / "2025" / "9" / "30" / "rollout-d.jsonl");
  EXPECT_EQ(find(AgentKind::Codex, "/work/other"), sessions / "2025" / "9" / "30" / "rollout-c.jsonl");
  EXPECT_EQ(find(AgentKind::Codex, "/work/App"), std::nullopt);
}

TEST_F(SessionLogDiscovery, CodexTakesTheSessionCreatedLastInADay) {
  const fs::path day = sessions / "2025" / "10" / "02";
  create_after_tick(day / "rollout-1.jsonl", codex_header("/work/app"));
  create_after_tick(day / "rollout-2.jsonl", codex_header("/work/app"));
  // Changes only the modification time of rollout-1, which must not bring it ahead of rollout-2.
  append_to(day / "rollout-1.jsonl", "{\"type\":\"event_msg\"}\n");
  EXPECT_EQ(find(AgentKind::Codex, "/work/app"), day / "rollout-2.jsonl");
}

// A subagent's rollout is written later, in the same day folder and working dir, than its parent's.
TEST_F(SessionLogDiscovery, CodexKeepsTheParentThreadOverItsSubagentsRollout) {
  const fs::path day = sessions / "2026" / "07" / "14";
  create_after_tick(day / "rollout-2026-07-14T22-19-40-019f6249.jsonl", codex_header("/work/app"));
  // This log is the newer of the two and has the same cwd, so creation order alone would choose
  // it. Its header is refused as a subagent's, and the search goes on to the parent's log.
  create_after_tick(day / "rollout-2026-07-14T22-21-37-019f624a.jsonl",
                    R"({"timestamp":"2026-07-14T20:21:37Z","type":"session_meta","payload":{"id":"019f624a",)"
                    R"("session_id":"019f6249","cwd":"/work/app","parent_thread_id":"019f6249",)"
                    R"("source":{"subagent":{"thread_spawn":{"parent_thread_id":"019f6249","depth":1}}}}})"
                    "\n");
  EXPECT_EQ(find(AgentKind::Codex, "/work/app"), day / "rollout-2026-07-14T22-19-40-019f6249.jsonl");
}

TEST_F(SessionLogDiscovery, CodexEntersOnlyRealFoldersAtTheThreeLevels) {
  const std::string mine = codex_header("/work/app");
  TempDir elsewhere;
  append_to(elsewhere.path() / "05" / "rollout-link.jsonl", mine);
  append_to(elsewhere.path() / "rollout-deep.jsonl", mine);
  fs::create_directories(sessions / "2025" / "10");
  // If this link were followed, rollout-link.jsonl would sit at day depth with a matching header
  // and be found.
  fs::create_directory_symlink(elsewhere.path() / "05", sessions / "2025" / "10" / "05");
  fs::create_directory_symlink(elsewhere.path(), sessions / "2026");
  // The next four logs all have a matching header but lie directly in the root, in a year, in a
  // month and below a day. Only logs directly inside a day folder count.
  append_to(sessions / "rollout-root.jsonl", mine);
  append_to(sessions / "2025" / "rollout-year.jsonl", mine);
  append_to(sessions / "2025" / "10" / "rollout-month.jsonl", mine);
  append_to(sessions / "2025" / "10" / "04" / "deeper" / "rollout-deeper.jsonl", mine);
  EXPECT_EQ(find(AgentKind::Codex, "/work/app"), std::nullopt);

  append_to(sessions / "2025" / "10" / "04" / "rollout-real.jsonl", mine);
  EXPECT_EQ(find(AgentKind::Codex, "/work/app"), sessions / "2025" / "10" / "04" / "rollout-real.jsonl");
}

// The limit counts raw lines: blank lines, lines that are not JSON and lines with invalid UTF-8
// all use up one of the five. Unlike in read_lines_since, invalid bytes do not end the reading.
TEST_F(SessionLogDiscovery, CodexReadsTheHeaderOnlyAmongTheFirstFiveLines) {
  const fs::path day = sessions / "2025" / "10" / "03";
  const std::string header = codex_header("/work/app");
  append_to(day / "line-6.jsonl", "{}\n{}\n{}\n{}\nnot json\n" + header);
  append_to(day / "line-5-after-bad-bytes.jsonl", "\xFF\n\xFE\n\xFF\xFF\n\x80\n" + header);
  append_to(day / "line-6-after-bad-bytes.jsonl", "\xFF\n\xFE\n\xFF\xFF\n\x80\n\n" + header);
  // A folder with the right extension has no header to read, so it must be passed over without
  // ending the search.
  fs::create_directories(day / "folder.jsonl");
  EXPECT_EQ(find(AgentKind::Codex, "/work/app"), day / "line-5-after-bad-bytes.jsonl");
  fs::remove(day / "line-5-after-bad-bytes.jsonl");
  EXPECT_EQ(find(AgentKind::Codex, "/work/app"), std::nullopt);
}

TEST_F(SessionLogDiscovery, CodexWithoutSessionsFolderFindsNothing) {
  EXPECT_EQ(find(AgentKind::Codex, "/work/app"), std::nullopt);
}

TEST_F(SessionLogDiscovery, GeminiSharesOneTelemetryLogWheneverItExists) {
  EXPECT_EQ(find(AgentKind::Gemini, "/work/a"), std::nullopt);
  const fs::path telemetry = home.path() / ".gemini" / "telemetry.log";
  // An empty log is enough, since only its existence is checked. The working dir plays no part, so
  // "/work/a" and "/work/b" get the same path.
  append_to(telemetry, "");
  EXPECT_EQ(find(AgentKind::Gemini, "/work/a"), telemetry);
  EXPECT_EQ(find(AgentKind::Gemini, "/work/b"), telemetry);
}

// A relative home that does not exist must give no result for either agent rather than an
// exception.
TEST_F(SessionLogDiscovery, ARelativeHomeGivesRelativePaths) {
  EXPECT_EQ(find_session_log(AgentKind::Gemini, ".", "./no-such-home-folder"), std::nullopt);
  EXPECT_EQ(find_session_log(AgentKind::Claude, ".", "./no-such-home-folder"), std::nullopt);
}

}  // namespace
}  // namespace marplune::token_watcher
