/*
 * Installs the hook scripts and then edits Claude Code's settings through edit_json_file, with
 * kHooks driving both steps. Registering and unregistering share no stored id: is_own_hook_entry
 * recognises an entry by its command text alone. The forms hook_command can produce and the forms
 * is_own_hook_entry accepts must therefore change together.
 */
#include "commands/agent_tools/claude_hook.hpp"

#include <algorithm>
#include <array>

#include "commands/agent_tools/agent_tool_files.hpp"
#include "commands/agent_tools/claude_hook_script.hpp"
#include "common/file_io.hpp"
#include "settings/data_dir.hpp"

namespace marplune::commands {
namespace {

struct HookRow {
  const char* event;
  const char* script_file;
  std::string_view (*script_text)();
};

// One row drives installing, registering, removing and listing. Renaming a script_file here makes
// entries already in users' settings unrecognisable, so disabling would leave them behind.
constexpr std::array kHooks{HookRow{"Notification", "on-agent-stop.sh", claude_hook_script}};

// The registered command is the bare script path with no interpreter before it, so the file must
// be executable.
constexpr FileMode kScriptMode{static_cast<std::filesystem::perms>(0755), /*force=*/true};

AppError invalid_settings(std::string_view reason) {
  return AppError::config("Invalid claude settings: " + std::string(reason));
}

// An allowlist: anything outside it, such as a space or a non-ASCII byte, leads to quoting. Empty
// text is refused too, since unquoted it would vanish from the command line.
bool is_shell_safe(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string_view("/._+-").find(c) != std::string_view::npos;
  });
}

std::string single_quoted(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added
    // and the quote reopened: it's becomes 'it'\''s'.
    if (c == '\'') quoted += "'\\''";
    else quoted += c;
  }
  return quoted + "'";
}

Json hook_entry(const std::filesystem::path& script) {
  return Json{{"matcher", ""}, {"hooks", Json::array({Json{{"type", "command"}, {"command", hook_command(script)}}})}};
}

// Missing levels are created, but a level of the wrong type is an error, which makes
// edit_json_file leave the file untouched.
Result<void> register_hook(Json& settings, const HookRow& row, const std::filesystem::path& script) {
  auto hooks = settings.find("hooks");
  if (hooks == settings.end()) hooks = settings.emplace("hooks", Json::object()).first;
  if (!hooks->is_object()) return fail(invalid_settings("hooks is not an object"));
  auto entries = hooks->find(row.event);
  if (entries == hooks->end()) entries = hooks->emplace(row.event, Json::array()).first;
  if (!entries->is_array()) return fail(invalid_settings("hooks." + std::string(row.event) + " is not an array"));
  // Makes enabling twice harmless: an entry already there is not added again.
  const bool present =
      std::ranges::any_of(*entries, [&](const Json& element) { return is_own_hook_entry(element, script); });
  if (!present) entries->push_back(hook_entry(script));
  return {};
}

// The whole element goes, with any other hooks it holds; everything else stays, also an array or a
// `hooks` object left empty.
void unregister_hook(Json& settings, const HookRow& row, const std::filesystem::path& script) {
  // Unlike in register_hook, a missing or oddly shaped level is no error here, as there is nothing
  // to take out.
  auto hooks = settings.find("hooks");
  if (hooks == settings.end() || !hooks->is_object()) return;
  auto entries = hooks->find(row.event);
  if (entries == hooks->end() || !entries->is_array()) return;
  Json kept = Json::array();
  for (auto& element : *entries) {
    // The check reads the element before it is moved. Kept elements stay in their order.
    if (!is_own_hook_entry(element, script)) kept.push_back(std::move(element));
  }
  *entries = std::move(kept);
}

Result<void> set_claude_hook(bool enabled, const CommandContext& context) {
  const auto home = settings::environment_text("HOME");
  if (!home) return fail(AppError::config("HOME not set"));

  // Scripts are written before the settings, so a registration made here never names a script that
  // failed to install.
  const auto hooks_dir = settings::data_dir() / "hooks";
  std::error_code error;
  std::filesystem::create_directories(hooks_dir, error);
  if (error) return fail(AppError::io(error));
  // The script is refreshed even when disabling, so an installed copy never goes stale.
  for (const auto& row : kHooks) {
    if (auto written = replace_file_atomically(hooks_dir / row.script_file, row.script_text(), kScriptMode); !written) {
      return written;
    }
  }

  // Removing the hook from a document of another shape finds nothing to remove and succeeds.
  const JsonFileRules rules{.file = {.create_folder = true,
                                     .max_bytes = kMaxToolJsonBytes,
                                     .only_existing = false,
                                     .before_replace = context.before_replacing_file},
                            .members = {"hooks"},
                            .invalid_document = invalid_settings,
                            .any_top_level = true};
  const auto settings_file = std::filesystem::path(*home) / ".claude/settings.json";
  // This may run again on a fresh document if the file changes meanwhile, so it must alter nothing
  // but settings.
  return edit_json_file(settings_file, rules, [&](Json& settings) -> Result<void> {
    // any_top_level lets an array or a number through to here; only enabling needs an object to
    // put the hook in.
    if (enabled && !settings.is_object()) return fail(invalid_settings(kNotAnObject));
    for (const auto& row : kHooks) {
      const auto script = hooks_dir / row.script_file;
      if (!enabled) {
        unregister_hook(settings, row, script);
      } else if (auto registered = register_hook(settings, row, script); !registered) {
        return registered;
      }
    }
    return {};
  });
}

}  // namespace

std::string hook_command(const std::filesystem::path& script) {
  std::string path = lossy_utf8(script.string());
  // A path like /home/al/x.sh stays bare, while /home/a b/x.sh becomes '/home/a b/x.sh'.
  return is_shell_safe(path) ? path : single_quoted(path);
}

bool is_own_hook_entry(const Json& element, const std::filesystem::path& script) {
  // find() on a value that is not an object finds nothing.
  const auto hooks = element.find("hooks");
  if (hooks == element.end() || !hooks->is_array()) return false;
  // Uses the same lossy_utf8 conversion as hook_command, or the comparison could miss our own
  // entry.
  const std::string bare = lossy_utf8(script.string());
  const std::string quoted = single_quoted(bare);
  return std::ranges::any_of(*hooks, [&](const Json& hook) {
    const auto command = hook.find("command");
    // The type test must precede get_ref, which throws on a value that is not a string. The match
    // is exact, so the same path followed by arguments is not ours.
    return command != hook.end() && command->is_string() &&
           (command->get_ref<const std::string&>() == bare || command->get_ref<const std::string&>() == quoted);
  });
}

// Must name the same paths that set_claude_hook writes. Without HOME it still lists the scripts,
// although set_claude_hook then fails before writing any.
std::vector<std::filesystem::path> claude_hook_files() {
  std::vector<std::filesystem::path> files;
  for (const auto& row : kHooks) files.push_back(settings::data_dir() / "hooks" / row.script_file);
  if (const auto home = settings::environment_text("HOME")) {
    files.push_back(std::filesystem::path(*home) / ".claude/settings.json");
  }
  return files;
}

void register_claude_hook_commands(CommandTable& table) {
  table.add("set_claude_hook", {"enabled"}, [](const CommandArgs& args, CommandContext& context) -> CommandReply {
    auto enabled = args.boolean("enabled");
    // A bad argument goes back as the unexpected value, while a failure of the command itself goes
    // through reply_error.
    if (!enabled) return std::unexpected(enabled.error());
    if (auto done = set_claude_hook(*enabled, context); !done) return reply_error(done.error());
    return reply_null();
  });
}

}  // namespace marplune::commands
