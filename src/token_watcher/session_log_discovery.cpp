#include "token_watcher/session_log_discovery.hpp"
#include "common/json.hpp"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "token_watcher/folder_listing.hpp"
#include "token_watcher/log_file.hpp"
#include "token_watcher/session_log_rules.hpp"

namespace marplune::token_watcher {
namespace {

namespace fs = std::filesystem;

// A session header stands among the first lines of a Codex session file.
constexpr int kCodexHeaderLines = 5;

std::optional<fs::path> find_claude_log(std::string_view working_dir, const fs::path& home) {
  const fs::path projects = home / ".claude" / "projects";
  std::vector<std::string> folder_names = {claude_project_folder_name(working_dir)};
  // Claude Code's own name for working dirs with "_", ".", blanks or non-ASCII in them, looked
  // for when the plain name has no folder.
  if (auto sanitized = claude_sanitized_folder_name(working_dir); sanitized != folder_names.front()) {
    folder_names.push_back(std::move(sanitized));
  }
  for (const auto& name : folder_names) {
    // Only a folder that lies directly inside "projects" can hold this working dir's sessions.
    if (!is_single_folder_name(name)) continue;
    const fs::path folder = projects / name;
    const auto entries = list_folder(folder);
    if (!entries) continue;
    const auto newest = newest_jsonl_entry(*entries);
    if (!newest) return std::nullopt;
    return folder / *newest;
  }
  return std::nullopt;
}

std::vector<std::string> subfolders_descending(const fs::path& folder) {
  const auto entries = list_folder(folder);
  if (!entries) return {};
  return folder_names_descending(*entries);
}

bool announces_session_in(const fs::path& file_path, std::string_view working_dir) {
  auto file = LogFile::open(file_path);
  if (!file) return false;
  LineReader reader(*file);
  for (int read = 0; read < kCodexHeaderLines; ++read) {
    const auto line = reader.next();
    if (!line) return false;
    // A line that is not UTF-8 cannot be a header but still counts among the first lines.
    if (is_valid_utf8(line->bytes) && is_codex_session_header_for(line->bytes, working_dir)) return true;
  }
  return false;
}

std::optional<fs::path> find_codex_log(std::string_view working_dir, const fs::path& home) {
  const fs::path root = home / ".codex" / "sessions";
  const auto years = list_folder(root);
  if (!years) return std::nullopt;
  // Descending names reach the newest year, month and day first; the first match is the newest.
  for (const auto& year : folder_names_descending(*years)) {
    for (const auto& month : subfolders_descending(root / year)) {
      for (const auto& day : subfolders_descending(root / year / month)) {
        const fs::path day_folder = root / year / month / day;
        const auto files = list_folder(day_folder);
        if (!files) continue;
        for (const auto& name : jsonl_names_newest_first(*files)) {
          if (announces_session_in(day_folder / name, working_dir)) return day_folder / name;
        }
      }
    }
  }
  return std::nullopt;
}

std::optional<fs::path> find_gemini_log(const fs::path& home) {
  fs::path telemetry = home / ".gemini" / "telemetry.log";
  struct stat status {};
  if (::stat(telemetry.c_str(), &status) != 0) return std::nullopt;
  return telemetry;
}

}  // namespace

std::optional<fs::path> find_session_log(AgentKind kind, std::string_view working_dir, const fs::path& home) {
  switch (kind) {
    case AgentKind::Claude: return find_claude_log(working_dir, home);
    case AgentKind::Codex: return find_codex_log(working_dir, home);
    case AgentKind::Gemini: return find_gemini_log(home);
  }
  return std::nullopt;
}

}  // namespace marplune::token_watcher
