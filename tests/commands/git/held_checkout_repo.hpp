// A repository whose checkout of branch "other" stays in git's smudge filter until the test lets
// it go: the filter marks that it has started, then waits for a release file, so a test holds a
// checkout exactly as long as it needs, as a large-file filter downloading would.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "commands/git/git_test_repo.hpp"
#include "support/temp_dir.hpp"

namespace marplune::commands::testing {

class HeldCheckoutRepo {
 public:
  HeldCheckoutRepo() {
    repo_.write(".gitattributes", "*.dat filter=held\n");
    repo_.write("a.dat", "main\n");
    repo_.commit_all("main");
    repo_.git({"checkout", "-q", "-b", "other"});
    repo_.write("a.dat", "other\n");
    repo_.commit_all("other");
    repo_.git({"checkout", "-q", "main"});
    // Only now, so that setting the branches up runs no filter.
    const std::string gates = "'" + gates_.path().string() + "'";
    repo_.git({"config", "filter.held.smudge",
               "touch " + gates + "/started; while [ ! -e " + gates + "/release ]; do sleep 0.05; done; cat"});
    repo_.git({"config", "filter.held.clean", "cat"});
  }

  const GitRepo& repo() const { return repo_; }
  std::string dir() const { return repo_.dir(); }
  bool filter_started() const { return std::filesystem::exists(gates_.path() / "started"); }
  void release() const { std::ofstream(gates_.path() / "release").put('\n'); }

  // On "other", with the work tree as committed and no lock left behind.
  bool switched_cleanly() const {
    return repo_.git({"rev-parse", "--abbrev-ref", "HEAD"}) == "other\n" &&
           repo_.git({"status", "--porcelain"}).empty() && !std::filesystem::exists(repo_.path() / ".git/index.lock");
  }

 private:
  GitRepo repo_;
  marplune::testing::TempDir gates_;
};

}  // namespace marplune::commands::testing
