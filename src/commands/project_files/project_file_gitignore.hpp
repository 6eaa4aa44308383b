// check_gitignore_quab and set_gitignore_quab: whether the `.gitignore` directly in a project
// folder lists "quab.yml", and listing or unlisting it. Only the exact line "quab.yml" (blanks
// around it allowed) counts; patterns, "/quab.yml" and the ".yaml" name are other lines.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/app_error.hpp"

namespace marplune::commands {

// The largest .gitignore read (and rewritten): hand-written ones are kilobytes, generated ones
// rarely a megabyte; the bound keeps a huge or endless file from being taken whole into memory.
inline constexpr std::size_t kGitignoreFileLimit = std::size_t{16} << 20;

bool gitignore_lists_project_file(std::string_view text);
// The text with "quab.yml\n" appended (after a line break if the text lacks a final one), or
// nullopt when the text already lists it.
std::optional<std::string> gitignore_listing_project_file(std::string_view text);
// The other lines, each ended by "\n"; the empty text when no line is left.
std::string gitignore_without_project_file(std::string_view text);

// False when `dir`/.gitignore does not exist; Io when it exists but is not readable UTF-8 text.
Result<bool> check_gitignore_quab(const std::string& dir);
// Lists (`ignore`) or unlists the project file; a missing file is created only to list it.
Result<void> set_gitignore_quab(const std::string& dir, bool ignore);

}  // namespace marplune::commands
