// Finds the session log an agent bee is writing, from its agent kind, its working dir and the
// home folder. Reads the file system only (lists folders, reads metadata, reads the first lines of
// Codex sessions), keeps nothing between calls and reports no error: a failure means no log.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "token_watcher/token_totals.hpp"

namespace marplune::token_watcher {

// Claude Code: the newest "jsonl" file of the working dir's folder under ".claude/projects" (see
// claude_sanitized_folder_name). Codex: the newest session under
// ".codex/sessions/<year>/<month>/<day>" whose header names the working dir, a subagent's thread
// never. Gemini: ".gemini/telemetry.log", shared by every Gemini bee.
std::optional<std::filesystem::path> find_session_log(AgentKind kind, std::string_view working_dir,
                                                      const std::filesystem::path& home);

}  // namespace marplune::token_watcher
