#include "commands/project_files/project_file_commands.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "commands/project_files/line_merge.hpp"
#include "commands/project_files/project_file_gitignore.hpp"
#include "commands/project_files/project_file_paths.hpp"
#include "common/file_edit.hpp"
#include "common/file_io.hpp"
#include "common/json.hpp"

namespace marplune::commands {
namespace {

bool entry_exists(const std::filesystem::path& path) {
  struct stat entry {};
  return ::stat(path.c_str(), &entry) == 0;
}

// The current folder, or the empty path when it cannot be determined (it was removed).
std::filesystem::path current_folder() {
  std::error_code error;
  auto folder = std::filesystem::current_path(error);
  return error ? std::filesystem::path() : folder;
}

// The same two places, in the same order, as the project-file watcher looks.
std::filesystem::path choose_project_file(const std::string& path) {
  if (path.starts_with('/')) return path;
  const auto here = current_folder();
  if (const auto candidate = here / path; entry_exists(candidate)) return candidate;
  if (here.has_relative_path()) {
    if (const auto candidate = here.parent_path() / path; entry_exists(candidate)) return candidate;
  }
  return path;
}

}  // namespace

Result<std::filesystem::path> resolve_project_file_path(const std::string& path) {
  const auto name = last_component(path);
  if (!name || !is_valid_utf8(*name) || !is_project_file_name(*name)) {
    return fail(AppError::config("Config file must be named quab.yml or quab.yaml"));
  }
  const auto chosen = choose_project_file(path);
  const auto folder = folder_part(chosen.native());
  if (!folder || folder->empty() || !entry_exists(std::filesystem::path(*folder))) return chosen;
  std::error_code error;
  const auto canonical = std::filesystem::canonical(std::filesystem::path(*folder), error);
  if (error) return fail(AppError::config("Failed to resolve config path: " + describe_os_error(error)));
  return canonical / std::string(*name);
}

Result<project::QuabConfig> load_quab_config(const std::string& path) {
  auto file = resolve_project_file_path(path);
  if (!file) return fail(file.error());
  // The page loads every open project at start: a save that died before its rename left its
  // temporary file here, in the user's repository, where nothing else would ever remove it.
  remove_abandoned_temp_files(*file);
  remove_abandoned_temp_files(file->parent_path() / ".gitignore");
  return project::QuabConfig::load_file(*file);
}

Result<void> create_quab_config(const std::string& path, const std::string& config_yaml,
                                const std::function<void()>& before_replace) {
  const std::string name = lossy_utf8(last_component(path).value_or(""));
  if (!is_project_file_name(name)) return fail(AppError::config("Can only write quab.yml files, not: " + name));
  auto write_failed = [&path](std::error_code error) {
    return fail(AppError::config("Failed to write " + path + ": " + describe_os_error(error)));
  };
  // "dir/quab.yml/" names a folder, which cannot be written as a file; the atomic replacement
  // must not put its temporary file inside such a folder.
  if (!path.ends_with(name)) return write_failed(std::error_code(EISDIR, std::generic_category()));
  // The file as the page's text was put in its place: when another writer (the user's editor)
  // changed it before the rename, the page's change is applied to what that writer left.
  std::optional<std::optional<std::string>> first_read;
  const FileEditRules rules{.max_bytes = project::kProjectFileLimit,
                            .mode = {},
                            .create_folder = false,
                            .only_existing = false,
                            .require_utf8 = false,
                            .before_replace = before_replace};
  auto written = edit_file(path, rules, [&](std::optional<std::string>& current) -> Result<bool> {
    if (!first_read) {
      first_read = current;
      current = config_yaml;
      return true;
    }
    auto merged = merge_lines(first_read->value_or(""), config_yaml, current.value_or(""));
    if (!merged) {
      return fail(
          AppError::config("Failed to write " + path +
                           ": another program changed the same lines meanwhile; the file is left as it wrote it"));
    }
    current = std::move(*merged);
    return true;
  });
  if (!written) {
    if (written.error().kind() == AppError::Kind::Config) return fail(written.error());
    return fail(AppError::config("Failed to write " + path + ": " + written.error().detail()));
  }
  return {};
}

void register_project_file_commands(CommandTable& table) {
  table.add("load_quab_config", {"path"}, [](const CommandArgs& args, CommandContext&) -> CommandReply {
    auto path = args.text("path");
    if (!path) return std::unexpected(path.error());
    auto config = load_quab_config(*path);
    if (!config) return reply_error(config.error());
    return reply_json(project::to_ordered_json(*config));
  });
  table.add("create_quab_config", {"path", "configYaml"},
            [](const CommandArgs& args, CommandContext& context) -> CommandReply {
              auto path = args.text("path");
              if (!path) return std::unexpected(path.error());
              auto yaml = args.text("configYaml");
              if (!yaml) return std::unexpected(yaml.error());
              if (auto created = create_quab_config(*path, *yaml, context.before_replacing_file); !created) {
                return reply_error(created.error());
              }
              return reply_null();
            });
  table.add("check_gitignore_quab", {"dir"}, [](const CommandArgs& args, CommandContext&) -> CommandReply {
    auto dir = args.text("dir");
    if (!dir) return std::unexpected(dir.error());
    auto listed = check_gitignore_quab(*dir);
    if (!listed) return reply_error(listed.error());
    return reply_json(Json(*listed));
  });
  table.add("set_gitignore_quab", {"dir", "ignore"}, [](const CommandArgs& args, CommandContext&) -> CommandReply {
    auto dir = args.text("dir");
    if (!dir) return std::unexpected(dir.error());
    auto ignore = args.boolean("ignore");
    if (!ignore) return std::unexpected(ignore.error());
    if (auto set = set_gitignore_quab(*dir, *ignore); !set) return reply_error(set.error());
    return reply_null();
  });
}

}  // namespace marplune::commands
