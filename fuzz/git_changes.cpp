// What git prints for the changes view: `git status --porcelain=v1` output, a NUL, then
// `git diff --numstat` output; each listed path's content is the numstat text, so the "new file"
// section sees binary, non-UTF-8 and long text alike.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "commands/git/git_changes_parsing.hpp"
#include "common/json.hpp"

using namespace marplune::commands;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto split = text.find('\0');
  const auto status = text.substr(0, split);
  const auto numstat = split == std::string_view::npos ? std::string_view() : text.substr(split + 1);

  GitChanges changes;
  changes.files = parse_porcelain_status(status);
  apply_numstat(numstat, changes.files);
  for (const auto& file : changes.files) {
    if (const auto section = new_file_section(file.path, numstat)) changes.diff += section->text;
  }
  compute_totals(changes);
  marplune::to_compact(to_ordered_json(changes));
  return 0;
}
