// Text rules shared by the commands that read git's output and git's files: lines split at "\n"
// (a "\r" before it belongs to the break) and git's C-style quoting of unusual path names undone.
// Pure functions over bytes; no I/O.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marplune::commands {

// The lines of `text`: split at "\n", a "\r" directly before a "\n" dropped; a last line without a
// break counts, a final break adds no empty line. The views point into `text`.
std::vector<std::string_view> split_lines(std::string_view text);

// The raw name behind a path as git prints it: a path in double quotes has its C escapes
// (\" \\ \a \b \t \n \v \f \r and three-digit octal bytes) decoded; any other path is the name itself.
// A quoted path git could not have written (bad escape, no closing quote) yields nullopt.
std::optional<std::string> unquote_git_path(std::string_view printed);

}  // namespace marplune::commands
