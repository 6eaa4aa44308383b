// Finds the session log an agent bee is writing, from its agent kind, its working dir, the home
// folder and what the bee itself tells: the session its command names and when it started. Reads
// the file system only (lists folders, reads metadata, reads the first lines of Codex sessions),
// keeps nothing between calls and reports no error: a failure means no log.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "token_watcher/folder_listing.hpp"
#include "token_watcher/token_totals.hpp"

namespace marplune::token_watcher {

// The folder's newest session by the logs alone. Claude Code: the newest "jsonl" file of the
// working dir's folder under ".claude/projects" (see claude_sanitized_folder_name). Codex: the
// newest session under ".codex/sessions/<year>/<month>/<day>" whose header names the working dir,
// a subagent's thread never. Gemini: ".gemini/telemetry.log", shared by every Gemini bee.
std::optional<std::filesystem::path> find_session_log(AgentKind kind, std::string_view working_dir,
                                                      const std::filesystem::path& home);

struct BeeSessionQuery {
  AgentKind kind = AgentKind::Claude;
  std::string_view working_dir;
  std::filesystem::path home;
  // The session the bee's command resumes or names (session_named_by_command).
  std::optional<std::string> named_session = {};
  // When the bee started; nothing when that is not known.
  std::optional<FileTime> started = {};
  // The logs other running bees follow as their own: never another bee's choice.
  std::set<std::filesystem::path> followed_by_others = {};
};

struct FoundSessionLog {
  std::filesystem::path path;
  FileTime created;
  // Named by the bee's command, or written since the bee started: the bee's own. Otherwise the
  // folder's newest session, followed only until the bee's tool writes one.
  bool settled = false;
};

// The bee's session log: the session its command names when that log exists; else the log of its
// folder written last since it started (among those no other bee follows); else, while none is,
// the folder's newest session (find_session_log). Gemini's shared log is always settled.
std::optional<FoundSessionLog> find_bee_session_log(const BeeSessionQuery& query);

// A session the bee's tool has started since it began following `current` (Claude Code's /clear,
// Codex's /new): a log of the bee's folder created since the bee started and since `current` was
// last written, followed by no other bee; the newest such. Nothing for Gemini.
std::optional<FoundSessionLog> find_new_session_log(const BeeSessionQuery& query, const std::filesystem::path& current);

}  // namespace marplune::token_watcher
