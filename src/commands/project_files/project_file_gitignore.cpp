/*
 * Finds, adds or removes the quab.yml line of a folder's .gitignore. Three functions work on text
 * alone, while check_gitignore_quab and set_gitignore_quab find the file, read it within
 * kGitignoreFileLimit and hand its text to them. lists_project_file decides for checking, adding
 * and removing alike, so a line that counts as listed is also one that unlisting drops.
 */
#include "commands/project_files/project_file_gitignore.hpp"

#include <sys/stat.h>

#include <filesystem>

#include "commands/git/git_text.hpp"
#include "common/file_io.hpp"
#include "common/owned_file_read.hpp"
#include "common/unicode_text.hpp"

namespace marplune::commands {
namespace {

constexpr std::string_view kListedName = "quab.yml";

bool lists_project_file(std::string_view line) { return trim_white_space(line) == kListedName; }

std::filesystem::path gitignore_of(const std::string& dir) { return std::filesystem::path(dir) / ".gitignore"; }

// Any stat failure reads as absent. A link is followed, so one without a target is absent too.
bool exists_on_disk(const std::filesystem::path& path) {
  struct stat entry {};
  return ::stat(path.c_str(), &entry) == 0;
}

}  // namespace

bool gitignore_lists_project_file(std::string_view text) {
  for (const std::string_view line : split_lines(text)) {
    if (lists_project_file(line)) return true;
  }
  return false;
}

std::optional<std::string> gitignore_listing_project_file(std::string_view text) {
  if (gitignore_lists_project_file(text)) return std::nullopt;
  std::string listed(text);
  // Without this break, "node_modules" would become the single line "node_modulesquab.yml", which
  // lists neither.
  if (!listed.empty() && !listed.ends_with('\n')) listed += '\n';
  listed += kListedName;
  listed += '\n';
  return listed;
}

std::string gitignore_without_project_file(std::string_view text) {
  std::string kept;
  for (const std::string_view line : split_lines(text)) {
    if (lists_project_file(line)) continue;
    kept += line;
    kept += '\n';
  }
  return kept;
}

Result<bool> check_gitignore_quab(const std::string& dir) {
  const auto file = gitignore_of(dir);
  if (!exists_on_disk(file)) return false;
  auto text = read_owned_utf8_file(file, kGitignoreFileLimit);
  if (!text) return fail(text.error());
  return gitignore_lists_project_file(*text);
}

Result<void> set_gitignore_quab(const std::string& dir, bool ignore) {
  const auto file = gitignore_of(dir);
  const bool exists = exists_on_disk(file);
  if (!exists && !ignore) return {};
  std::string text;
  if (exists) {
    auto read = read_owned_utf8_file(file, kGitignoreFileLimit);
    if (!read) return fail(read.error());
    text = std::move(*read);
  }
  // Unlisting writes the file even if no line matched; "a\nquab.yml\nb" becomes "a\nb\n".
  if (!ignore) return replace_file_atomically(file, gitignore_without_project_file(text));
  const auto listed = gitignore_listing_project_file(text);
  // Already listed: the file is not written at all.
  if (!listed) return {};
  return replace_file_atomically(file, *listed);
}

}  // namespace marplune::commands
