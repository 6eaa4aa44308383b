#include "commands/project_files/line_merge.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace marplune::commands {
namespace {

// The longest common subsequence is found by a table of base lines times other lines; project
// files are a few hundred lines, and this bounds the table at a few megabytes.
constexpr std::size_t kMaxComparedPairs = std::size_t{4} << 20;
constexpr std::size_t kUnmatched = static_cast<std::size_t>(-1);

std::vector<std::string_view> split_into_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(0, length));
    text.remove_prefix(length);
  }
  return lines;
}

// For each base line, the index of the other line it is matched with in a longest common
// subsequence, or kUnmatched.
std::vector<std::size_t> match_base_lines(const std::vector<std::string_view>& base,
                                          const std::vector<std::string_view>& other) {
  const std::size_t n = base.size(), m = other.size();
  std::vector<std::size_t> length((n + 1) * (m + 1), 0);
  const auto at = [m](std::size_t i, std::size_t j) { return i * (m + 1) + j; };
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t j = m; j-- > 0;) {
      length[at(i, j)] =
          base[i] == other[j] ? length[at(i + 1, j + 1)] + 1 : std::max(length[at(i + 1, j)], length[at(i, j + 1)]);
    }
  }
  std::vector<std::size_t> matched(n, kUnmatched);
  for (std::size_t i = 0, j = 0; i < n && j < m;) {
    if (base[i] == other[j]) {
      matched[i++] = j++;
    } else if (length[at(i + 1, j)] >= length[at(i, j + 1)]) {
      ++i;
    } else {
      ++j;
    }
  }
  return matched;
}

bool same_lines(const std::vector<std::string_view>& a, std::size_t a_begin, std::size_t a_end,
                const std::vector<std::string_view>& b, std::size_t b_begin, std::size_t b_end) {
  return a_end - a_begin == b_end - b_begin &&
         std::equal(a.begin() + static_cast<std::ptrdiff_t>(a_begin), a.begin() + static_cast<std::ptrdiff_t>(a_end),
                    b.begin() + static_cast<std::ptrdiff_t>(b_begin));
}

void append_lines(std::string& out, const std::vector<std::string_view>& lines, std::size_t begin, std::size_t end) {
  for (std::size_t i = begin; i < end; ++i) out.append(lines[i]);
}

}  // namespace

std::optional<std::string> merge_lines(std::string_view base_text, std::string_view ours_text,
                                       std::string_view theirs_text) {
  const auto base = split_into_lines(base_text), ours = split_into_lines(ours_text),
             theirs = split_into_lines(theirs_text);
  if ((base.size() + 1) * (std::max(ours.size(), theirs.size()) + 1) > kMaxComparedPairs) return std::nullopt;
  const auto to_ours = match_base_lines(base, ours), to_theirs = match_base_lines(base, theirs);

  std::string merged;
  std::size_t i = 0, j = 0, k = 0;  // where base, ours and theirs stand
  while (true) {
    // The next base line both sides kept: everything before it is one changed stretch.
    std::size_t next = i;
    while (next < base.size() && (to_ours[next] == kUnmatched || to_theirs[next] == kUnmatched)) ++next;
    const std::size_t ours_end = next < base.size() ? to_ours[next] : ours.size();
    const std::size_t theirs_end = next < base.size() ? to_theirs[next] : theirs.size();
    if (same_lines(ours, j, ours_end, base, i, next)) {
      append_lines(merged, theirs, k, theirs_end);
    } else if (same_lines(theirs, k, theirs_end, base, i, next) ||
               same_lines(ours, j, ours_end, theirs, k, theirs_end)) {
      append_lines(merged, ours, j, ours_end);
    } else {
      return std::nullopt;
    }
    if (next == base.size()) return merged;
    merged.append(base[next]);
    i = next + 1;
    j = ours_end + 1;
    k = theirs_end + 1;
  }
}

}  // namespace marplune::commands
