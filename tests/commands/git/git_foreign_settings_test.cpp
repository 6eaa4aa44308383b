// The git commands against the settings of the user and of the repository. Colour, prefixes,
// columns, relative diffs, external diff tools, textconv drivers and file-system monitors would
// change what the commands parse, or start programs on every poll; hooks must still run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>

#include "commands/git/git_changes.hpp"
#include "commands/git/git_queries.hpp"
#include "commands/git/git_runner.hpp"
#include "commands/git/git_test_repo.hpp"
#include "common/file_io.hpp"
#include "common/json.hpp"
#include "support/processes.hpp"

namespace marplune::commands {
namespace {

using namespace std::chrono_literals;
using testing::GitRepo;

// Every reply of the read-only commands, as one comparable text.
std::string replies_of(const GitRepo& repo) {
  const std::string sub = (repo.path() / "sub").string();
  Json replies;
  replies["branch"] = *get_git_branch(repo.dir());
  replies["branches"] = *get_git_branches(repo.dir());
  replies["remote"] = *get_git_remote_url(repo.dir());
  replies["changes"] = Json::parse(to_compact(to_ordered_json(*get_git_changes(repo.dir()))));
  replies["changes from a subfolder"] = Json::parse(to_compact(to_ordered_json(*get_git_changes(sub))));
  return replies.dump(2);
}

// A script that appends its name to `record` whenever git runs it.
std::string recording_script(const marplune::testing::TempDir& folder, const std::string& name,
                             const std::filesystem::path& record) {
  const auto script = folder.write(name, "#!/bin/sh\necho " + name + " >> '" + record.string() + "'\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  return script.string();
}

TEST(GitForeignSettings, HostileSettingsChangeNoReplyAndStartNoProgram) {
  GitRepo repo;
  repo.write("a.txt", "one\ntwo\n");
  repo.write("sub/b.txt", "b\n");
  repo.write("gone.txt", "g\n");
  repo.commit_all("first");
  repo.git({"branch", "other"});
  repo.git({"remote", "add", "origin", "git@example.com:owner/repo.git"});
  repo.write("a.txt", "one\nchanged\n");
  repo.write("sub/b.txt", "b\nmore\n");
  std::filesystem::remove(repo.path() / "gone.txt");
  repo.write("sub/new.txt", "new\n");
  const std::string expected = replies_of(repo);

  marplune::testing::TempDir home;
  const auto record = home.path() / "ran";
  home.write(".gitconfig",
             "[color]\n\tui = always\n\tbranch = always\n\tdiff = always\n\tstatus = always\n"
             "[column]\n\tui = always\n[diff]\n\tnoprefix = true\n\trelative = true\n");
  repo.git({"config", "diff.mnemonicPrefix", "true"});
  repo.git({"config", "color.diff", "always"});
  repo.git({"config", "diff.external", recording_script(home, "external-diff", record)});
  repo.git({"config", "core.fsmonitor", recording_script(home, "fsmonitor", record)});
  repo.git({"config", "diff.shout.textconv", recording_script(home, "textconv", record)});
  repo.write(".git/info/attributes", "*.txt diff=shout\n");
  marplune::testing::ScopedEnv own_home("HOME", home.path().string());
  marplune::testing::ScopedEnv user_settings("GIT_CONFIG_GLOBAL", std::nullopt);

  EXPECT_EQ(replies_of(repo), expected);
  EXPECT_FALSE(std::filesystem::exists(record)) << *read_whole_file(record);

  // The fixture is armed: git left to these settings runs the recorders and colours its text.
  EXPECT_NE(repo.git({"branch", "--list"}).find('\x1b'), std::string::npos);
  repo.git({"diff", "HEAD"});
  repo.git({"status"});
  EXPECT_TRUE(std::filesystem::exists(record));
}

// A first commit, a branch "other" to switch to, and a post-checkout hook running `script`.
void prepare_checkout_with_hook(GitRepo& repo, const std::string& script) {
  repo.write("a.txt", "a\n");
  repo.commit_all("first");
  repo.git({"branch", "other"});
  const auto hook = repo.write(".git/hooks/post-checkout", "#!/bin/sh\n" + script + "\n");
  std::filesystem::permissions(hook, std::filesystem::perms::owner_all);
}

TEST(GitForeignSettings, CheckoutStillRunsTheRepositorysHooks) {
  GitRepo repo;
  prepare_checkout_with_hook(repo, "touch checked-out");

  ASSERT_TRUE(switch_git_branch(repo.dir(), "other"));
  EXPECT_TRUE(std::filesystem::exists(repo.path() / "checked-out"));
}

// A checkout as slow as a large-file filter downloading: the filter writes `started`, then waits
// until the test creates `gate`.
struct SlowCheckout {
  GitRepo repo;
  std::filesystem::path started = repo.path() / ".git" / "filter-started";
  std::filesystem::path gate = repo.path() / ".git" / "filter-gate";

  SlowCheckout() {
    repo.write("a.txt", "a\n");
    repo.write(".gitattributes", "big.bin filter=slow\n");
    repo.git({"config", "filter.slow.clean", "cat"});
    repo.commit_all("first");
    repo.git({"checkout", "-q", "-b", "other"});
    repo.write("big.bin", "large content\n");
    repo.commit_all("large file");
    repo.git({"checkout", "-q", "main"});
    repo.git({"config", "filter.slow.smudge",
              "touch '" + started.string() + "'; while [ ! -e '" + gate.string() + "' ]; do sleep 0.05; done; cat"});
  }
};

// A query past its limit is killed, which leaves the repository as it was. A checkout is never
// killed: cut off half-way it leaves index.lock behind and a deleted file, and every later checkout
// fails. This one outlasts the query limit and still ends whole.
TEST(GitForeignSettings, AQueryIsCutOffAtItsLimitAndACheckoutThatOutlastsItRunsToItsEnd) {
  SlowCheckout slow;
  constexpr auto kQueryLimit = 1s;
  const auto query =
      run_git(slow.repo.dir(), {"cat-file", "--filters", "other:big.bin"}, GitCommand::kQuery, kQueryLimit);
  ASSERT_FALSE(query);
  EXPECT_EQ(query.error(), "git did not finish within 1 s");
  std::filesystem::remove(slow.started);

  auto checkout = std::async(std::launch::async, [&] {
    return run_git(slow.repo.dir(), {"checkout", "other", "--"}, GitCommand::kChange, kQueryLimit);
  });
  const bool filtering = marplune::testing::eventually([&] { return std::filesystem::exists(slow.started); }, 60s);
  // Past the query limit since the filter began, the checkout must still be running.
  const bool ended_early = filtering && checkout.wait_for(kQueryLimit + 500ms) != std::future_status::timeout;
  std::ofstream(slow.gate).close();
  ASSERT_TRUE(filtering) << "the filter never started";
  EXPECT_FALSE(ended_early) << "the checkout was cut off";
  const auto run = checkout.get();
  ASSERT_TRUE(run) << run.error();
  EXPECT_TRUE(run->succeeded()) << run->stderr_text;
  EXPECT_FALSE(std::filesystem::exists(slow.repo.path() / ".git" / "index.lock"));
  EXPECT_EQ(slow.repo.git({"rev-parse", "--abbrev-ref", "HEAD"}), "other\n");
  EXPECT_EQ(slow.repo.git({"status", "--porcelain"}), "");
  ASSERT_TRUE(switch_git_branch(slow.repo.dir(), "main")) << "a later checkout works";
}

}  // namespace
}  // namespace marplune::commands
