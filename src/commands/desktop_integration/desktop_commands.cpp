/*
 * Registers the desktop commands and carries them out through the platform layer. A path from the
 * page first goes through `resolve_allowed`, and the editor or file manager is handed the resolved
 * path, not the text the page sent. The user's captured shell environment, where there is one,
 * decides where an editor is looked for and which shell is reported. Failures come back as
 * rejection text, and success without a result as JSON null.
 */
#include "commands/desktop_integration/desktop_commands.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>

#include "common/json.hpp"
#include "platform/file_manager.hpp"
#include "platform/process_runner.hpp"
#include "platform/program_environment.hpp"
#include "platform/search_path.hpp"
#include "platform/user_account.hpp"
#include "settings/data_dir.hpp"

namespace marplune::commands {
namespace {

// Pairs of the editor name the page sends and the program to start. The views point at string
// literals, so a result of `editor_program` stays valid for the whole run.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kEditors = {{
    {"VS Code", "code"},
    {"Cursor", "cursor"},
    {"Zed", "zed"},
    {"Sublime Text", "subl"},
    {"WebStorm", "webstorm"},
    {"PhpStorm", "phpstorm"},
    {"Fleet", "fleet"},
}};

// Written with forward slashes and searched for anywhere in the path, so "/.ssh" matches the
// folder itself and everything below it.
constexpr std::array<std::string_view, 3> kSensitive = {"/.ssh", "/etc/shadow", "/etc/passwd"};

// An unset `shell_environment` yields an empty map, since calling an empty std::function would
// throw. Callers then fall back to what this program has itself.
std::map<std::string, std::string> captured_environment(CommandContext& context) {
  return context.shell_environment ? context.shell_environment() : std::map<std::string, std::string>{};
}

// Canonical form of a path from the page, refused when it points somewhere sensitive.
Result<std::filesystem::path> resolve_allowed(const std::string& path) {
  // `canonical` follows symbolic links and removes ".." parts, so the check below sees the real
  // target: a link named "notes" that leads to /etc/passwd is refused. It also fails for a path
  // that does not exist.
  std::error_code error;
  auto resolved = std::filesystem::canonical(path, error);
  if (error) return fail(AppError::config("Failed to resolve path: " + describe_os_error(error)));
  if (is_sensitive_path(lossy_utf8(resolved.string()))) {
    return fail(AppError::config("Access to sensitive system paths is not allowed"));
  }
  return resolved;
}

// Without a captured PATH, the bare program name and this program's own environment are used. The
// reply says only whether the start succeeded; the editor's exit is not waited for.
CommandReply open_in_editor(const std::string& path, const std::string& editor, CommandContext& context) {
  auto resolved = resolve_allowed(path);
  if (!resolved) return reply_error(resolved.error());
  const std::string program(editor_program(editor));
  // Editors are usually installed where the user's login shell looks, not where a desktop launch
  // of this program looks: search the captured PATH and give the editor that PATH.
  auto environment = platform::program_environment();
  const auto captured = captured_environment(context);
  std::string launcher = program;
  if (auto captured_path = captured.find("PATH"); captured_path != captured.end()) {
    environment["PATH"] = captured_path->second;
    // When the search finds nothing, the bare name is still tried, so a missing editor is reported
    // by the failed start below.
    launcher = platform::find_on_search_path(program, captured_path->second).value_or(program);
  }
  platform::RunOptions options;
  options.environment = std::move(environment);
  if (auto started = platform::spawn_detached({launcher, resolved->string()}, options); !started) {
    return reply_error(AppError::pty("Failed to open " + program + ": " + started.error()));
  }
  return reply_null();
}

CommandReply reveal_in_finder(const std::string& path) {
  auto resolved = resolve_allowed(path);
  if (!resolved) return reply_error(resolved.error());
  if (auto shown = platform::show_in_file_manager(*resolved); !shown) return reply_error(AppError::pty(shown.error()));
  return reply_null();
}

}  // namespace

std::string_view editor_program(std::string_view editor) {
  auto found = std::ranges::find(kEditors, editor, &std::pair<std::string_view, std::string_view>::first);
  return found == kEditors.end() ? "code" : found->second;
}

// Expects a path already resolved: it compares text only and follows no links.
bool is_sensitive_path(std::string_view resolved) {
  std::string slashes(resolved);
  std::ranges::replace(slashes, '\\', '/');
  return std::ranges::any_of(kSensitive,
                             [&](std::string_view part) { return slashes.find(part) != std::string::npos; });
}

std::string windows_user_shell(const std::map<std::string, std::string>& captured) {
  auto found = captured.find("COMSPEC");
  return found == captured.end() ? "powershell.exe" : found->second;
}

// An empty value counts as absent at each step: with SHELL captured as "" and the program's own
// SHELL set to "/bin/zsh", the result is "/bin/zsh". The last step is a fixed path, so the result
// is never empty.
std::string posix_user_shell(const std::map<std::string, std::string>& captured) {
  if (auto found = captured.find("SHELL"); found != captured.end() && !found->second.empty()) return found->second;
  if (auto own = settings::environment_text("SHELL"); own && !own->empty()) return *own;
  if (std::string account = platform::account_shell(); !account.empty()) return account;
  return "/bin/sh";
}

// The key lists must name each argument the handler reads, because `CommandArgs` refuses
// undeclared ones. No lane is given, so these commands run on the general lane, in turn with its
// other calls.
void register_desktop_commands(CommandTable& table) {
  table.add("open_in_editor", {"path", "editor"}, [](const CommandArgs& args, CommandContext& context) -> CommandReply {
    auto path = args.text("path");
    if (!path) return std::unexpected(path.error());
    auto editor = args.text("editor");
    if (!editor) return std::unexpected(editor.error());
    return open_in_editor(*path, *editor, context);
  });
  table.add("reveal_in_finder", {"path"}, [](const CommandArgs& args, CommandContext&) -> CommandReply {
    auto path = args.text("path");
    if (!path) return std::unexpected(path.error());
    return reveal_in_finder(*path);
  });
  table.add("get_user_shell", {}, [](const CommandArgs&, CommandContext& context) -> CommandReply {
    // The shell goes out as a JSON string, quotes included, because replies are JSON text.
    return reply_json(Json(posix_user_shell(captured_environment(context))));
  });
  // The window set of this program has no splash window, so there is never one to close.
  table.add("close_splashscreen", {}, [](const CommandArgs&, CommandContext&) -> CommandReply { return reply_null(); });
}

}  // namespace marplune::commands
