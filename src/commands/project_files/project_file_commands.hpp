// The project-file commands of the page: load_quab_config, create_quab_config and the two
// .gitignore commands. The core stores the YAML the page composed without reading it; only
// load_quab_config parses, through the project-file model.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "commands/command_table.hpp"
#include "common/app_error.hpp"
#include "project/bee_config.hpp"

namespace marplune::commands {

// The file load_quab_config reads for `path`: an absolute path as it is, a relative one found in
// the current folder, else in its parent, else as given; an existing folder part is replaced by
// its canonical form. Config errors for a refused name or a folder that cannot be resolved.
Result<std::filesystem::path> resolve_project_file_path(const std::string& path);

// Reads the project file that resolve_project_file_path chooses; Config errors as the loader
// reports them.
Result<project::QuabConfig> load_quab_config(const std::string& path);

// Writes `config_yaml` unchanged over `path`, which must end in quab.yml or quab.yaml. The file
// is replaced atomically, so a watcher never reads half a file and a failed write keeps the old.
// When another program writes the file while it is being saved, the change the page made is
// applied to that program's text line by line (merge_lines), or, where both changed the same
// lines, nothing is written and the Config error says so. `before_replace`: FileEditRules'.
Result<void> create_quab_config(const std::string& path, const std::string& config_yaml,
                                const std::function<void()>& before_replace = {});

void register_project_file_commands(CommandTable& table);

}  // namespace marplune::commands
