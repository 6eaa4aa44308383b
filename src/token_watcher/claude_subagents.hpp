// Where Claude Code keeps the transcripts of a session's subagents: beside the session log
// "<session id>.jsonl", in "<session id>/subagents/agent-<agent id>.jsonl". Their responses are the
// session's too, so the watcher reads them with the session log.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "token_watcher/folder_listing.hpp"

namespace marplune::token_watcher {

// The folder of the subagent transcripts that belong to `session_log`.
std::filesystem::path claude_subagent_folder(const std::filesystem::path& session_log);

// The names among `entries` that are subagent transcripts: "agent-" names with the "jsonl"
// extension that are not folders, in byte order.
std::vector<std::string> claude_subagent_transcript_names(const std::vector<FolderEntry>& entries);

// The subagent transcripts of `session_log` now, by name in byte order; none when their folder
// is missing or cannot be listed.
std::vector<std::string> claude_subagent_transcripts(const std::filesystem::path& session_log);

}  // namespace marplune::token_watcher
