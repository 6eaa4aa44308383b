// The pure half of the changes view: reading `git status --porcelain=v1` into a file list,
// laying `git diff --numstat` counts onto it, and writing the "new file" diff section of an
// untracked text file. No git is run and no file is read here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_fwd.hpp"

namespace marplune::commands {

struct GitFileChange {
  std::string path;    // as git's status prints it (quoting kept); the new path of a rename
  std::string status;  // "added", "deleted", "renamed", "modified" or "untracked"
  std::uint32_t insertions = 0;
  std::uint32_t deletions = 0;
  bool operator==(const GitFileChange&) const = default;
};

struct GitChanges {
  std::vector<GitFileChange> files;
  std::string diff;
  std::uint32_t total_insertions = 0;  // wraps at 2^32
  std::uint32_t total_deletions = 0;
  bool has_changes = false;
};

// One entry per status line of at least 4 bytes, in git's order.
std::vector<GitFileChange> parse_porcelain_status(std::string_view output);

// The status word of an index status X and a work-tree status Y.
std::string status_word(char x, char y);

// Each numstat line "insertions<TAB>deletions<TAB>path" sets the counts of the first listed file of
// that path; "-" (a binary file) and numbers that are not u32 count as 0.
void apply_numstat(std::string_view output, std::vector<GitFileChange>& files);

struct NewFileSection {
  std::string text;  // begins with "\ndiff --git a/"
  std::uint32_t lines = 0;
};

// The synthetic diff section of an untracked file listed as `path`; nullopt for content that is
// binary (a NUL within its first 8192 bytes) or not UTF-8.
std::optional<NewFileSection> new_file_section(std::string_view path, std::string_view content);

// The totals and `has_changes` over `changes.files`.
void compute_totals(GitChanges& changes);

// Keys in declared order: files (path, status, insertions, deletions), diff, totalInsertions,
// totalDeletions, hasChanges.
OrderedJson to_ordered_json(const GitChanges& changes);

}  // namespace marplune::commands
