#include "commands/git/git_changes.hpp"

#include <sys/stat.h>

#include <array>
#include <exception>
#include <filesystem>
#include <thread>

#include "commands/git/git_runner.hpp"
#include "commands/git/git_text.hpp"
#include "common/file_io.hpp"
#include "common/json.hpp"
#include "common/owned_file_read.hpp"
#include "common/unicode_text.hpp"

namespace marplune::commands {
namespace {

using RunResult = std::expected<GitRun, std::string>;

struct ConcurrentRun {
  const char* failure_prefix;  // the error text when this run could not be started
  std::vector<std::string> args;
  RunResult result = std::unexpected(std::string("no result"));
};

// Runs every entry on a thread of its own and returns when all have been joined. A thread that
// cannot be created leaves its entry with the error of that failure.
void run_side_by_side(const std::string& dir, std::array<ConcurrentRun, 3>& runs) {
  std::array<std::jthread, 3> workers;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    ConcurrentRun& run = runs[i];
    try {
      workers[i] = std::jthread([&run, dir] {
        try {
          run.result = run_git(dir, run.args, GitCommand::kQuery);
        } catch (const std::exception& error) {
          run.result = std::unexpected(std::string(error.what()));
        }
      });
    } catch (const std::exception& error) {
      run.result = std::unexpected("could not start a worker thread: " + std::string(error.what()));
    }
  }
}  // the jthreads join here

// Git's paths are relative to the top of the work tree, which is not `dir` when `dir` is a
// subfolder of the repository.
std::filesystem::path work_tree_top(const std::string& dir) {
  auto top = run_git(dir, {"rev-parse", "--show-toplevel"}, GitCommand::kQuery);
  if (top && top->succeeded()) {
    const std::string text(trim_white_space(lossy_utf8(top->stdout_text)));
    if (!text.empty()) return text;
  }
  return dir;
}

// The content of an untracked regular file within the bound; symbolic links (which could point at
// any file of the user), folders and special files are not read, nor a file put in its place since.
std::optional<std::string> read_untracked_file(const std::filesystem::path& file) {
  struct stat entry {};
  if (::lstat(file.c_str(), &entry) != 0 || !S_ISREG(entry.st_mode)) return std::nullopt;
  auto content = read_owned_file(file, kUntrackedFileLimit);
  if (!content) return std::nullopt;
  return std::move(*content);
}

void append_untracked_sections(const std::string& dir, GitChanges& changes) {
  std::optional<std::filesystem::path> top;
  for (GitFileChange& file : changes.files) {
    if (file.status != "untracked") continue;
    const auto name = unquote_git_path(file.path);
    if (!name || name->empty()) continue;
    if (!top) top = work_tree_top(dir);
    const auto content = read_untracked_file(*top / *name);
    if (!content) continue;
    const auto section = new_file_section(file.path, *content);
    if (!section) continue;
    file.insertions = section->lines;
    changes.diff += section->text;
  }
}

}  // namespace

Result<GitChanges> get_git_changes(const std::string& dir) {
  struct stat entry {};
  if (::stat(dir.c_str(), &entry) != 0) return fail(AppError::config("Directory not found: " + dir));

  auto inside = run_git(dir, {"rev-parse", "--is-inside-work-tree"}, GitCommand::kQuery);
  if (!inside) return fail(AppError::pty("Failed to run git: " + inside.error()));
  if (!inside->succeeded()) return GitChanges{};

  std::vector<std::string> diff{"diff"};
  diff.insert(diff.end(), std::begin(kPlainDiffOptions), std::end(kPlainDiffOptions));
  std::vector<std::string> numstat = diff;
  numstat.insert(numstat.end(), {"--numstat", "HEAD"});
  diff.emplace_back("HEAD");
  std::array<ConcurrentRun, 3> runs{{
      {"git status failed: ", {"status", "--porcelain=v1"}},
      {"git diff numstat failed: ", std::move(numstat)},
      {"git diff failed: ", std::move(diff)},
  }};
  run_side_by_side(dir, runs);
  for (const ConcurrentRun& run : runs) {
    if (!run.result) return fail(AppError::pty(run.failure_prefix + run.result.error()));
  }

  GitChanges changes;
  changes.files = parse_porcelain_status(lossy_utf8(runs[0].result->stdout_text));
  apply_numstat(lossy_utf8(runs[1].result->stdout_text), changes.files);
  changes.diff = lossy_utf8(runs[2].result->stdout_text);
  append_untracked_sections(dir, changes);
  compute_totals(changes);
  return changes;
}

}  // namespace marplune::commands
