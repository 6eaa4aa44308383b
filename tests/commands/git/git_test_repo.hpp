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
  // A fresh repository on branch "main", without any commit, in the temporary folder itself or
  // in a subfolder of it with the given name (blanks and non-ASCII letters included).
  explicit GitRepo(const std::string& folder_name = "")
      : root_(folder_name.empty() ? folder_.path() : folder_.path() / folder_name) {
    std::filesystem::create_directories(root_);
    git({"init", "-q", "-b", "main"});
  }

  const std::filesystem::path& path() const { return root_; }
  std::string dir() const { return root_.string(); }

  std::filesystem::path write(const std::string& relative, const std::string& content) const {
    return folder_.write(std::filesystem::relative(root_ / relative, folder_.path()).string(), content);
  }

  // Runs git in the repository and returns its standard output; a failing run fails the test.
  std::string git(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{"git"};
    argv.insert(argv.end(), args.begin(), args.end());
    platform::RunOptions options;
    options.working_dir = root_;
    auto run = platform::run_capture(argv, options);
    EXPECT_TRUE(run && run->succeeded()) << "git " << args.front() << ": " << (run ? run->stderr_text : run.error());
    return run ? run->stdout_text : std::string();
  }

  void commit_all(const std::string& message) {
    git({"add", "-A"});
    git({"commit", "-q", "-m", message});
  }

 private:
  IsolatedGitEnvironment environment_;
  marplune::testing::TempDir folder_;
  std::filesystem::path root_;
};

}  // namespace marplune::commands::testing
