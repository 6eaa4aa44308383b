/*
 * Derives the transcript folder from the session log's path, lists it and keeps the matching names
 * in sorted order. The filter itself does not touch the disk, so it works on any listing.
 */
#include "token_watcher/claude_subagents.hpp"

#include <algorithm>
#include <string_view>

#include "token_watcher/session_log_rules.hpp"

namespace marplune::token_watcher {

std::filesystem::path claude_subagent_folder(const std::filesystem::path& session_log) {
  // stem() drops the last extension only: "/p/ab12.jsonl" gives "/p/ab12/subagents".
  return session_log.parent_path() / session_log.stem() / "subagents";
}

std::vector<std::string> claude_subagent_transcript_names(const std::vector<FolderEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& entry : entries) {
    if (!entry.is_folder && std::string_view(entry.name).starts_with("agent-") && has_jsonl_extension(entry.name)) {
      names.push_back(entry.name);
    }
  }
  std::ranges::sort(names);
  return names;
}

std::vector<std::string> claude_subagent_transcripts(const std::filesystem::path& session_log) {
  const auto entries = list_folder(claude_subagent_folder(session_log));
  if (!entries) return {};
  // These are bare file names; a caller joins them to claude_subagent_folder to open them.
  return claude_subagent_transcript_names(*entries);
}

}  // namespace marplune::token_watcher
