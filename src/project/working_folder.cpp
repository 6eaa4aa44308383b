#include "project/working_folder.hpp"

namespace marplune::project {

std::optional<std::string> resolve_working_dir(const std::optional<std::string>& working_dir,
                                               const std::optional<std::filesystem::path>& project_folder) {
  if (!working_dir || working_dir->empty() || !project_folder || !project_folder->is_absolute()) return working_dir;
  const std::filesystem::path folder(*working_dir);
  if (folder.is_absolute()) return working_dir;
  std::string joined = (*project_folder / folder).lexically_normal().string();
  // "site/" normalises to ".../site/": the folder is the same, and its name is shown without the slash.
  while (joined.size() > 1 && joined.ends_with('/')) joined.pop_back();
  return joined;
}

}  // namespace marplune::project
