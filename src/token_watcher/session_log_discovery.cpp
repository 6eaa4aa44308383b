#include "token_watcher/session_log_discovery.hpp"
#include "common/json.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "token_watcher/log_file.hpp"
#include "token_watcher/session_log_rules.hpp"

namespace marplune::token_watcher {
namespace {

namespace fs = std::filesystem;

// A session header stands among the first lines of a Codex session file.
constexpr int kCodexHeaderLines = 5;

struct SessionFolder {
  fs::path path;
  std::vector<FolderEntry> entries;
};

// The folder of the working dir's Claude Code sessions, listed.
std::optional<SessionFolder> claude_session_folder(std::string_view working_dir, const fs::path& home) {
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
    if (auto entries = list_folder(folder)) return SessionFolder{folder, std::move(*entries)};
  }
  return std::nullopt;
}

std::optional<fs::path> find_claude_log(std::string_view working_dir, const fs::path& home) {
  const auto folder = claude_session_folder(working_dir, home);
  if (!folder) return std::nullopt;
  const auto newest = newest_jsonl_entry(folder->entries);
  if (!newest) return std::nullopt;
  return folder->path / *newest;
}

std::vector<std::string> subfolders_descending(const fs::path& folder) {
  const auto entries = list_folder(folder);
  if (!entries) return {};
  return folder_names_descending(*entries);
}

// Codex files a session under the local date it began ("2026/12/17"): with the day before the
// UTC date as the bound, no time zone puts a session begun since a moment in an older folder.
struct CodexDate {
  std::string year, month, day;
};

CodexDate codex_date_before(FileTime moment) {
  using namespace std::chrono;
  const year_month_day date(floor<days>(sys_seconds(seconds(moment.seconds))) - days(1));
  const auto padded = [](unsigned value, std::size_t width) {
    std::string text = std::to_string(value);
    return std::string(width > text.size() ? width - text.size() : 0, '0') + text;
  };
  return {padded(static_cast<unsigned>(static_cast<int>(date.year())), 4),
          padded(static_cast<unsigned>(date.month()), 2), padded(static_cast<unsigned>(date.day()), 2)};
}

// Whether a folder name of the level is older than the bound's: only names of the dated form
// compare, so a folder of another name is always searched.
bool older_than(const std::string& name, const std::string& bound) {
  return name.size() == bound.size() && std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; }) &&
         name < bound;
}

// The day folders of the Codex sessions tree, newest first: descending names reach the newest
// year, month and day first. With `begun_since`, only the folders that can hold a session begun
// since then.
std::vector<fs::path> codex_day_folders(const fs::path& home, std::optional<FileTime> begun_since = std::nullopt) {
  const fs::path root = home / ".codex" / "sessions";
  const auto years = list_folder(root);
  if (!years) return {};
  const auto bound = begun_since ? std::optional(codex_date_before(*begun_since)) : std::nullopt;
  std::vector<fs::path> days;
  for (const auto& year : folder_names_descending(*years)) {
    if (bound && older_than(year, bound->year)) continue;
    const bool bound_year = bound && year == bound->year;
    for (const auto& month : subfolders_descending(root / year)) {
      if (bound_year && older_than(month, bound->month)) continue;
      const bool bound_month = bound_year && month == bound->month;
      for (const auto& day : subfolders_descending(root / year / month)) {
        if (bound_month && older_than(day, bound->day)) continue;
        days.push_back(root / year / month / day);
      }
    }
  }
  return days;
}

// Whether one of the file's first lines satisfies `is_header`.
template <typename HeaderTest>
bool has_header(const fs::path& file_path, const HeaderTest& is_header) {
  auto file = LogFile::open(file_path);
  if (!file) return false;
  LineReader reader(*file);
  for (int read = 0; read < kCodexHeaderLines; ++read) {
    const auto line = reader.next();
    if (!line) return false;
    // A line that is not UTF-8 cannot be a header but still counts among the first lines.
    if (is_valid_utf8(line->bytes) && is_header(line->bytes)) return true;
  }
  return false;
}

bool announces_session_in(const fs::path& file_path, std::string_view working_dir) {
  return has_header(file_path, [&](std::string_view line) { return is_codex_session_header_for(line, working_dir); });
}

std::optional<fs::path> find_codex_log(std::string_view working_dir, const fs::path& home) {
  for (const auto& day_folder : codex_day_folders(home)) {
    const auto files = list_folder(day_folder);
    if (!files) continue;
    for (const auto& name : jsonl_names_newest_first(*files)) {
      if (announces_session_in(day_folder / name, working_dir)) return day_folder / name;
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

struct SessionFile {
  fs::path path;
  FolderEntry entry;
};

// The "jsonl" entries of the bee's folder that `keep` admits, before any file is opened, and that
// are sessions of the bee's working dir (for Codex, a header that names it).
template <typename Keep>
std::vector<SessionFile> bee_folder_sessions(const BeeSessionQuery& query, const Keep& keep,
                                             std::optional<FileTime> begun_since = std::nullopt) {
  std::vector<SessionFile> sessions;
  if (query.kind == AgentKind::Claude) {
    const auto folder = claude_session_folder(query.working_dir, query.home);
    if (!folder) return sessions;
    for (const auto& entry : folder->entries) {
      if (has_jsonl_extension(entry.name) && keep(folder->path / entry.name, entry)) {
        sessions.push_back({folder->path / entry.name, entry});
      }
    }
  } else if (query.kind == AgentKind::Codex) {
    for (const auto& day_folder : codex_day_folders(query.home, begun_since)) {
      const auto files = list_folder(day_folder);
      if (!files) continue;
      for (const auto& entry : *files) {
        const fs::path path = day_folder / entry.name;
        if (has_jsonl_extension(entry.name) && keep(path, entry) && announces_session_in(path, query.working_dir)) {
          sessions.push_back({path, entry});
        }
      }
    }
  }
  return sessions;
}

// The log of the session the bee's command names.
std::optional<FoundSessionLog> find_named_log(const BeeSessionQuery& query, const std::string& id) {
  if (query.kind == AgentKind::Claude) {
    const auto folder = claude_session_folder(query.working_dir, query.home);
    if (!folder) return std::nullopt;
    for (const auto& entry : folder->entries) {
      if (entry.name == id + ".jsonl") return FoundSessionLog{folder->path / entry.name, entry.created, true};
    }
    return std::nullopt;
  }
  // Codex names each session file after its id. A resumed session may have begun in another
  // folder, so the working dir is not asked for.
  const std::string suffix = id + ".jsonl";
  for (const auto& day_folder : codex_day_folders(query.home)) {
    const auto files = list_folder(day_folder);
    if (!files) continue;
    for (const auto& entry : *files) {
      if (has_jsonl_extension(entry.name) && std::string_view(entry.name).ends_with(suffix)) {
        return FoundSessionLog{day_folder / entry.name, entry.created, true};
      }
    }
  }
  return std::nullopt;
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

std::optional<FoundSessionLog> find_bee_session_log(const BeeSessionQuery& query) {
  if (query.kind == AgentKind::Gemini) {
    auto telemetry = find_gemini_log(query.home);
    if (!telemetry) return std::nullopt;
    return FoundSessionLog{std::move(*telemetry), {}, true};
  }
  if (query.named_session) {
    if (auto named = find_named_log(query, *query.named_session)) return named;
  }
  if (query.started) {
    const auto written_since_start = bee_folder_sessions(query, [&](const fs::path& path, const FolderEntry& entry) {
      return entry.modified >= *query.started && !query.followed_by_others.contains(path);
    });
    const SessionFile* latest = nullptr;
    for (const auto& session : written_since_start) {
      if (latest == nullptr || session.entry.modified > latest->entry.modified) latest = &session;
    }
    if (latest != nullptr) return FoundSessionLog{latest->path, latest->entry.created, true};
  }
  auto newest = find_session_log(query.kind, query.working_dir, query.home);
  if (!newest) return std::nullopt;
  return FoundSessionLog{std::move(*newest), {}, false};
}

std::optional<FoundSessionLog> find_new_session_log(const BeeSessionQuery& query, const fs::path& current) {
  if (query.kind == AgentKind::Gemini || !query.started) return std::nullopt;
  // The tool has moved on only once it no longer writes the session it was in.
  const auto current_written = modified_time(current);
  const FileTime since = current_written && *current_written > *query.started ? *current_written : *query.started;
  const auto started_since = bee_folder_sessions(
      query,
      [&](const fs::path& path, const FolderEntry& entry) {
        return entry.created >= since && path != current && !query.followed_by_others.contains(path);
      },
      since);
  const SessionFile* newest = nullptr;
  for (const auto& session : started_since) {
    if (newest == nullptr || session.entry.created > newest->entry.created) newest = &session;
  }
  if (newest == nullptr) return std::nullopt;
  return FoundSessionLog{newest->path, newest->entry.created, true};
}

}  // namespace marplune::token_watcher
