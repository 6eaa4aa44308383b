// A real git repository in a temporary folder for the git command tests. Git runs with no
// system or global configuration, so the user's settings cannot change what the tests see.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/process_runner.hpp"
#include "support/temp_dir.hpp"

namespace marplune::commands::testing {

// Isolates every git process of a test (the commands' own included) from the machine's config.
class IsolatedGitEnvironment {
 public:
  IsolatedGitEnvironment() = default;

 private:
  marplune::testing::ScopedEnv global_{"GIT_CONFIG_GLOBAL", "/dev/null"};
  marplune::testing::ScopedEnv system_{"GIT_CONFIG_NOSYSTEM", "1"};
  marplune::testing::ScopedEnv author_{"GIT_AUTHOR_NAME", "Test"};
  marplune::testing::ScopedEnv author_mail_{"GIT_AUTHOR_EMAIL", "test@example.com"};
  marplune::testing::ScopedEnv committer_{"GIT_COMMITTER_NAME", "Test"};
  marplune::testing::ScopedEnv committer_mail_{"GIT_COMMITTER_EMAIL", "test@example.com"};
};

class GitRepo {
 public:
  // A fresh repository on branch "main", without any commit.
  GitRepo() { git({"init", "-q", "-b", "main"}); }

  const std::filesystem::path& path() const { return folder_.path(); }
  std::string dir() const { return folder_.path().string(); }

  std::filesystem::path write(const std::string& relative, const std::string& content) const {
    return folder_.write(relative, content);
  }

  // Runs git in the repository and returns its standard output; a failing run fails the test.
  std::string git(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{"git"};
    argv.insert(argv.end(), args.begin(), args.end());
    platform::RunOptions options;
    options.working_dir = folder_.path();
    auto run = platform::run_capture(argv, options);
    EXPECT_TRUE(run && run->succeeded()) << "git " << args.front() << ": "
                                         << (run ? run->stderr_text : run.error());
    return run ? run->stdout_text : std::string();
  }

  void commit_all(const std::string& message) {
    git({"add", "-A"});
    git({"commit", "-q", "-m", message});
  }

 private:
  IsolatedGitEnvironment environment_;
  marplune::testing::TempDir folder_;
};

}  // namespace marplune::commands::testing
