/*
 * Turns git's printed text into a GitChanges value and that value into JSON. Entries start with
 * zero counts from parse_porcelain_status; apply_numstat then fills in the counts by matching
 * paths, so it needs the list to exist first. An untracked file gets its diff text and line count
 * from new_file_section instead. compute_totals sums whatever counts the entries hold at that
 * moment, so it belongs after all of them are set and before to_ordered_json.
 */
#include "commands/git/git_changes_parsing.hpp"

#include <charconv>

#include "commands/git/git_text.hpp"
#include "common/file_io.hpp"
#include "common/json.hpp"

namespace marplune::commands {
namespace {

// Git prints binary files only by this prefix; a NUL later on does not make a text file binary.
constexpr std::size_t kBinaryProbeBytes = 8192;

// The whole text must be a number that fits: "+12" gives 12, while "-", "12x", an empty text and
// "4294967296" (one past the u32 range) give 0.
std::uint32_t count_or_zero(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

std::vector<std::string_view> split_at_tabs(std::string_view line) {
  std::vector<std::string_view> parts;
  while (true) {
    const std::size_t tab = line.find('\t');
    parts.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return parts;
    // A tab at the very end leaves an empty rest, which the next round adds as a last, empty part.
    line.remove_prefix(tab + 1);
  }
}

// Status and numstat quote names differently (status quotes a blank, numstat does not), so two
// paths are the same file when their unquoted names are equal.
bool same_path(std::string_view listed, std::string_view numstat_path) {
  if (listed == numstat_path) return true;
  // A name that cannot be unquoted matches nothing here; only byte-equal printed forms, handled
  // above, still pair up.
  const auto listed_name = unquote_git_path(listed);
  const auto numstat_name = unquote_git_path(numstat_path);
  return listed_name && numstat_name && *listed_name == *numstat_name;
}

}  // namespace

// The order of the tests decides mixed states: "AD" is "added" because A is tested before D, while
// "RD" is "deleted" because D is tested before R. Pairs that match no test, such as "UU", are
// "modified".
std::string status_word(char x, char y) {
  if (x == '?') {
    if (y == '?') return "untracked";
    if (y == 'D') return "deleted";
    return "modified";
  }
  if (x == 'A') return "added";
  if (x == 'D' || y == 'D') return "deleted";
  if (x == 'R') return "renamed";
  return "modified";
}

std::vector<GitFileChange> parse_porcelain_status(std::string_view output) {
  std::vector<GitFileChange> files;
  for (const std::string_view line : split_lines(output)) {
    // Two status letters, a blank and at least one byte of path make 4, so substr(3) below is
    // never empty.
    if (line.size() < 4) continue;
    std::string_view path = line.substr(3);
    // A rename line "R  old.txt -> new.txt" keeps "new.txt", the path after the last arrow.
    if (const std::size_t arrow = path.rfind(" -> "); arrow != std::string_view::npos) path.remove_prefix(arrow + 4);
    files.push_back(
        {.path = std::string(path), .status = status_word(line[0], line[1]), .insertions = 0, .deletions = 0});
  }
  return files;
}

void apply_numstat(std::string_view output, std::vector<GitFileChange>& files) {
  for (const std::string_view line : split_lines(output)) {
    const auto parts = split_at_tabs(line);
    if (parts.size() < 3) continue;
    for (GitFileChange& file : files) {
      // Entries without a numstat line, such as untracked files, keep the counts they had.
      if (!same_path(file.path, parts[2])) continue;
      file.insertions = count_or_zero(parts[0]);
      file.deletions = count_or_zero(parts[1]);
      break;
    }
  }
}

std::optional<NewFileSection> new_file_section(std::string_view path, std::string_view content) {
  if (content.substr(0, kBinaryProbeBytes).find('\0') != std::string_view::npos) return std::nullopt;
  if (!is_valid_utf8(content)) return std::nullopt;
  const auto lines = split_lines(content);
  NewFileSection section;
  // The same line list gives the count and the "+" lines below, so the hunk header agrees with its
  // body: "a\nb\n" gives "@@ -0,0 +1,2 @@", then "+a" and "+b".
  section.lines = static_cast<std::uint32_t>(lines.size());
  const std::string p(path);
  section.text = "\ndiff --git a/" + p + " b/" + p + "\nnew file mode 100644\n--- /dev/null\n+++ b/" + p +
                 "\n@@ -0,0 +1," + std::to_string(section.lines) + " @@\n";
  for (const std::string_view line : lines) {
    section.text += '+';
    section.text += line;
    section.text += '\n';
  }
  return section;
}

void compute_totals(GitChanges& changes) {
  // Starting from zero lets the function run again after the list changes without counting
  // anything twice.
  changes.total_insertions = 0;
  changes.total_deletions = 0;
  for (const GitFileChange& file : changes.files) {
    changes.total_insertions += file.insertions;
    changes.total_deletions += file.deletions;
  }
  changes.has_changes = !changes.files.empty();
}

OrderedJson to_ordered_json(const GitChanges& changes) {
  OrderedJson files = OrderedJson::array();
  for (const GitFileChange& file : changes.files) {
    files.push_back(OrderedJson{
        {"path", file.path}, {"status", file.status}, {"insertions", file.insertions}, {"deletions", file.deletions}});
  }
  return OrderedJson{{"files", std::move(files)},
                     {"diff", changes.diff},
                     {"totalInsertions", changes.total_insertions},
                     {"totalDeletions", changes.total_deletions},
                     {"hasChanges", changes.has_changes}};
}

}  // namespace marplune::commands
