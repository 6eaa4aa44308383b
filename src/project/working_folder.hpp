// Where a bee's working folder points when its configuration names a relative one: inside its
// project, beside the quab.yml, never this program's own current folder (for a desktop program
// usually the home folder, which a relative folder would silently have meant).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace marplune::project {

// A relative `working_dir` joined to an absolute `project_folder` and tidied ("./site/" and "a/../site"
// become ".../site"); anything else as it is: none, empty, absolute, or relative without an absolute
// project folder (the spawn refuses that one).
std::optional<std::string> resolve_working_dir(const std::optional<std::string>& working_dir,
                                               const std::optional<std::filesystem::path>& project_folder);

}  // namespace marplune::project
