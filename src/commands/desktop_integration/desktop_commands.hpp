// Commands that reach the rest of the desktop: open a project in a code editor or the file
// manager, tell the page which shell a new terminal should run, and close a splash window.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "commands/command_table.hpp"

namespace marplune::commands {

// The program started for an editor name from the page (exact match; anything else is VS Code).
std::string_view editor_program(std::string_view editor);

// A resolved path that must never be handed to another program.
bool is_sensitive_path(std::string_view resolved);

// The shell rule of a Windows desktop: COMSPEC (spelled exactly so), else "powershell.exe".
std::string windows_user_shell(const std::map<std::string, std::string>& captured);
// SHELL from the captured environment, else the program's own SHELL, else the account's login
// shell, else "/bin/sh".
std::string posix_user_shell(const std::map<std::string, std::string>& captured);

void register_desktop_commands(CommandTable& table);

}  // namespace marplune::commands
