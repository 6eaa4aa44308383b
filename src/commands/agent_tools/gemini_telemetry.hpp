// Gemini's telemetry block in ~/.gemini/settings.json. Turning it on makes Gemini write its
// telemetry, and with it its token counts, to .gemini/telemetry.log, where the token watcher reads
// them. The .gemini folder is never created here: without Gemini installed there is nothing to set.
#pragma once

#include <filesystem>

#include "commands/command_table.hpp"

namespace marplune::commands {

// Commands get_gemini_telemetry_enabled and set_gemini_telemetry_enabled.
void register_gemini_telemetry_commands(CommandTable& table);

// HOME, else the current folder; USERPROFILE is not consulted, as the token watcher does.
std::filesystem::path gemini_telemetry_home();

}  // namespace marplune::commands
