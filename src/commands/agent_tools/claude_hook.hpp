// The Claude Code hook: installs on-agent-stop.sh in the data folder's hooks folder and registers
// it on the Notification event of Claude Code's user settings (~/.claude/settings.json), or takes
// the registration out again. Other hooks in that file are left as they are.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "commands/command_table.hpp"
#include "common/json_fwd.hpp"

namespace marplune::commands {

// Command set_claude_hook.
void register_claude_hook_commands(CommandTable& table);

// The files set_claude_hook saves: the hook scripts, and Claude Code's settings when HOME is set.
std::vector<std::filesystem::path> claude_hook_files();

// The command Claude Code runs for the script: its path, single-quoted for the shell unless it is
// made of characters that need no quoting.
std::string hook_command(const std::filesystem::path& script);

// Whether an element of the Notification array is ours: one of its hooks has as its command the
// script's path, bare or single-quoted, whichever form the registration chose for it.
bool is_own_hook_entry(const Json& element, const std::filesystem::path& script);

}  // namespace marplune::commands
