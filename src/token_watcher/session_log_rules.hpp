// The pure rules of session-log discovery: how Claude Code names a project's log folder, which
// entries count as session files and in which order the Codex tree is searched. Apart from the
// folder walk so each rule can be checked without a file system.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "token_watcher/folder_listing.hpp"
#include "token_watcher/token_totals.hpp"

namespace marplune::token_watcher {

// The working dir with every "/" replaced by "-" (every other character kept).
std::string claude_project_folder_name(std::string_view working_dir);

// Claude Code cuts longer folder names and tells the cut ones apart by a hash of the whole path.
inline constexpr std::size_t kClaudeFolderNameLimit = 200;

// The working dir with every UTF-16 code unit outside A-Z, a-z and 0-9 replaced by "-" (so a
// character beyond the Basic Multilingual Plane, an emoji, gives "--"), as Claude Code names the
// folders of working dirs holding other characters ("_", ".", blanks, non-ASCII). A name longer
// than kClaudeFolderNameLimit is cut to it and followed by "-" and claude_path_hash.
std::string claude_sanitized_folder_name(std::string_view working_dir);

// The hash Claude Code appends to a cut folder name: the 32-bit string hash (h = 31 * h + unit,
// wrapping) of the working dir's UTF-16 code units, read as a signed number, its magnitude written
// in base 36 with lower-case letters.
std::string claude_path_hash(std::string_view working_dir);

// Whether `name` names one entry inside its folder (not empty, ".", ".." or a path).
bool is_single_folder_name(std::string_view name);

// The text after the last "." is exactly "jsonl"; a name whose only dot leads it has no extension.
bool has_jsonl_extension(std::string_view name);

// The "jsonl" entry (of any type) created last; of equal times, the one listed later.
std::optional<std::string> newest_jsonl_entry(const std::vector<FolderEntry>& entries);

// The names of the real folders among `entries`, in descending byte order (a name sorts before
// its own prefixes), equal names in listing order.
std::vector<std::string> folder_names_descending(const std::vector<FolderEntry>& entries);

// The names of the "jsonl" entries (of any type), created last first, equal times in listing order.
std::vector<std::string> jsonl_names_newest_first(const std::vector<FolderEntry>& entries);

// Whether `line` is a Codex session header (a JSON object whose "type" is "session_meta") whose
// "/payload/cwd" is exactly `working_dir`, byte for byte after unescaping, and that is not a
// subagent's thread (one whose "/payload/source" object has a "subagent" member).
bool is_codex_session_header_for(std::string_view line, std::string_view working_dir);

// The words of a command as the shell splits them: at blanks outside quotes, with single quotes,
// double quotes (inside which a backslash escapes only "\"", "\\", "$" and "`") and backslash escapes
// taken away. Expansions are left as written.
std::vector<std::string> command_words(std::string_view command);

// The session a bee's command resumes or names, whose log the tool then writes: Claude Code's
// "--resume <id>", "-r <id>" and "--session-id <id>" (also as "--option=<id>"), unless
// "--fork-session" makes the resumed session the start of a new one; Codex's "resume <id>" and
// "exec resume <id>" (not "--last"). Nothing for a command that names none, such as "--continue",
// which goes on with the folder's latest session.
std::optional<std::string> session_named_by_command(AgentKind kind, std::string_view command);

}  // namespace marplune::token_watcher
