#include "desktop/plugins.hpp"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <functional>
#include <map>
#include <regex>

#include "desktop/notifier.hpp"
#include "desktop/serial_worker.hpp"
#include "desktop/updater.hpp"

namespace marplune::desktop {
namespace {

using PluginCommand = std::function<void(const PluginEnvironment&, const Json& args, CallResponder&)>;

std::string string_arg(const Json& args, const char* key, std::string fallback = {}) {
  auto found = args.find(key);
  return found != args.end() && found->is_string() ? found->get<std::string>() : fallback;
}

bool bool_arg(const Json& args, const char* key) {
  auto found = args.find(key);
  return found != args.end() && found->is_boolean() && found->get<bool>();
}

void reply_null(CallResponder& respond) { respond(std::string("null")); }

// The manifest and packages are small next to these bounds; a bigger answer is not an update.
constexpr std::size_t kMaxManifestBytes = 1u << 20;
constexpr std::size_t kMaxPackageBytes = 512u << 20;

struct OfferedUpdate {
  UpdateManifest manifest;
  SemanticVersion version;
};

std::expected<std::optional<OfferedUpdate>, std::string> check_for_update(const AppContext& context) {
  if (context.updater.endpoints.empty()) return std::unexpected("no update endpoint is configured");
  auto text = fetch_https(context.updater.endpoints.front(), kMaxManifestBytes);
  if (!text) return std::unexpected(text.error());
  auto manifest = parse_update_manifest(*text);
  if (!manifest) return std::unexpected(manifest.error());
  auto version = newer_version(context.package.version, manifest->version);
  if (!version) return std::optional<OfferedUpdate>();
  return std::optional<OfferedUpdate>(OfferedUpdate{std::move(*manifest), *version});
}

void updater_check(const PluginEnvironment& env, CallResponder respond) {
  const AppContext& context = env.context;
  if (!env.background.run([&context, respond]() mutable {
        auto offered = check_for_update(context);
        if (!offered) return respond(std::unexpected(offered.error()));
        if (!*offered) return respond(std::string("null"));
        const UpdateManifest& manifest = (*offered)->manifest;
        respond(to_compact(Json{{"version", manifest.version},
                                {"currentVersion", context.version},
                                {"body", manifest.notes},
                                {"date", manifest.pub_date},
                                {"available", manifest.platforms.contains(update_target())}}));
      })) {
    respond(std::unexpected("the updater could not start its worker"));
  }
}

// Downloads the package and checks its signature. A verified package is still not installed: this
// build has no installer for its platform, and it says so rather than pretending.
void updater_download_and_install(const PluginEnvironment& env, CallResponder respond) {
  const AppContext& context = env.context;
  if (!env.background.run([&context, respond]() mutable {
        auto offered = check_for_update(context);
        if (!offered) return respond(std::unexpected(offered.error()));
        if (!*offered) return respond(std::unexpected("no update is available"));
        const UpdateManifest& manifest = (*offered)->manifest;
        auto package = manifest.platforms.find(update_target());
        if (package == manifest.platforms.end()) {
          return respond(std::unexpected("the update has no package for " + update_target()));
        }
        auto bytes = fetch_https(package->second.url, kMaxPackageBytes);
        if (!bytes) return respond(std::unexpected(bytes.error()));
        auto verified = verify_update_signature(context.updater.pubkey, *bytes, package->second.signature);
        if (!verified) return respond(std::unexpected(verified.error()));
        respond(std::unexpected("update " + manifest.version + " verified, but installing packages is not supported "
                                "on " + update_target()));
      })) {
    respond(std::unexpected("the updater could not start its worker"));
  }
}
void reply_value(CallResponder& respond, const Json& value) { respond(to_compact(value)); }

MessageLevel level_of(const std::string& kind) {
  if (kind == "warning") return MessageLevel::Warning;
  if (kind == "error") return MessageLevel::Error;
  return MessageLevel::Info;
}

MessageButtons buttons_of(const std::string& buttons) {
  if (buttons == "OkCancel") return MessageButtons::OkCancel;
  if (buttons == "YesNo") return MessageButtons::YesNo;
  return MessageButtons::Ok;
}

const std::map<std::string, PluginCommand, std::less<>>& plugin_commands() {
  static const std::map<std::string, PluginCommand, std::less<>> kCommands = {
      // Listeners live in the page; the core broadcasts every event, so these only confirm.
      {"plugin:event|listen", [](auto&, auto&, auto& respond) { reply_null(respond); }},
      {"plugin:event|unlisten", [](auto&, auto&, auto& respond) { reply_null(respond); }},
      {"plugin:event|emit",
       [](const PluginEnvironment& env, const Json& args, CallResponder& respond) {
         const Json payload = args.contains("payload") ? args["payload"] : Json(nullptr);
         auto emitted = env.host.emit(string_arg(args, "event"), payload);
         emitted ? reply_null(respond) : respond(std::unexpected(emitted.error().text()));
       }},
      {"plugin:event|emit_to",
       [](const PluginEnvironment& env, const Json& args, CallResponder& respond) {
         const Json payload = args.contains("payload") ? args["payload"] : Json(nullptr);
         auto emitted = env.host.emit(string_arg(args, "event"), payload);
         emitted ? reply_null(respond) : respond(std::unexpected(emitted.error().text()));
       }},
      {"plugin:window|set_title",
       [](const PluginEnvironment& env, const Json& args, CallResponder& respond) {
         env.host.set_title(string_arg(args, "title"));
         reply_null(respond);
       }},
      {"plugin:window|set_theme",
       [](const PluginEnvironment& env, const Json& args, CallResponder& respond) {
         const std::string theme = string_arg(args, "theme");
         env.host.set_theme(theme == "dark" ? WindowTheme::Dark : theme == "light" ? WindowTheme::Light
                                                                                   : WindowTheme::System);
         reply_null(respond);
       }},
      {"plugin:window|start_dragging",
       [](const PluginEnvironment& env, const Json&, CallResponder& respond) {
         env.host.start_dragging();
         reply_null(respond);
       }},
      {"plugin:window|internal_toggle_maximize",
       [](const PluginEnvironment& env, const Json&, CallResponder& respond) {
         env.host.toggle_maximize();
         reply_null(respond);
       }},
      {"plugin:window|set_focus",
       [](const PluginEnvironment& env, const Json&, CallResponder& respond) {
         env.host.focus();
         reply_null(respond);
       }},
      {"plugin:shell|open",
       [](const PluginEnvironment& env, const Json& args, CallResponder& respond) {
         const std::string target = string_arg(args, "path");
         if (!shell_open_allowed(target)) {
           respond(std::unexpected("Refused to open \"" + target + "\": only mailto:, tel:, http:// and https:// "
                                   "addresses are opened"));
           return;
         }
         auto opened = env.host.open_uri(target);
         opened ? reply_null(respond) : respond(std::unexpected(opened.error()));
       }},
      {"plugin:dialog|message",
       [](const PluginEnvironment& env, const Json& args, CallResponder& respond) {
         MessageBox box{level_of(string_arg(args, "kind")), string_arg(args, "title"), string_arg(args, "message"),
                        buttons_of(string_arg(args, "buttons"))};
         env.host.show_message_box(std::move(box), [respond](MessageAnswer answer) mutable {
           respond(to_compact(Json(answer == MessageAnswer::Ok || answer == MessageAnswer::Yes)));
         });
       }},
      {"plugin:dialog|open",
       [](const PluginEnvironment& env, const Json& args, CallResponder& respond) {
         FilePicker picker{string_arg(args, "title"), bool_arg(args, "directory"), bool_arg(args, "multiple"), false,
                           std::nullopt};
         if (args.contains("defaultPath") && args["defaultPath"].is_string()) picker.default_path = args["defaultPath"];
         const bool multiple = picker.multiple;
         env.host.pick_files(std::move(picker), [respond, multiple](auto paths) mutable {
           if (!paths || paths->empty()) return respond(std::string("null"));
           respond(multiple ? to_compact(Json(*paths)) : to_compact(Json(paths->front())));
         });
       }},
      {"plugin:dialog|save",
       [](const PluginEnvironment& env, const Json& args, CallResponder& respond) {
         FilePicker picker{string_arg(args, "title"), false, false, true, std::nullopt};
         if (args.contains("defaultPath") && args["defaultPath"].is_string()) picker.default_path = args["defaultPath"];
         env.host.pick_files(std::move(picker), [respond](auto paths) mutable {
           respond(paths && !paths->empty() ? to_compact(Json(paths->front())) : std::string("null"));
         });
       }},
      {"plugin:notification|is_permission_granted",
       [](const PluginEnvironment& env, const Json&, CallResponder& respond) {
         reply_value(respond, Json(env.notifier.available()));
       }},
      {"plugin:notification|request_permission",
       [](const PluginEnvironment& env, const Json&, CallResponder& respond) {
         reply_value(respond, Json(env.notifier.available() ? "granted" : "denied"));
       }},
      {"plugin:notification|notify",
       [](const PluginEnvironment& env, const Json& args, CallResponder& respond) {
         auto shown = env.notifier.show(string_arg(args, "title"), string_arg(args, "body"));
         shown ? reply_null(respond) : respond(std::unexpected(shown.error()));
       }},
      {"plugin:process|exit",
       [](const PluginEnvironment& env, const Json& args, CallResponder& respond) {
         const int code = args.contains("code") && args["code"].is_number_integer() ? args["code"].get<int>() : 0;
         reply_null(respond);
         env.host.request_exit(code);
       }},
      {"plugin:process|restart",
       [](const PluginEnvironment& env, const Json&, CallResponder& respond) {
         reply_null(respond);
         env.host.restart();
       }},
      {"plugin:updater|check",
       [](const PluginEnvironment& env, const Json&, CallResponder& respond) { updater_check(env, respond); }},
      {"plugin:updater|download_and_install",
       [](const PluginEnvironment& env, const Json&, CallResponder& respond) {
         updater_download_and_install(env, respond);
       }},
      {"plugin:app|name", [](const PluginEnvironment& env, const Json&, CallResponder& respond) {
         reply_value(respond, Json(env.context.package.name));
       }},
      {"plugin:app|version", [](const PluginEnvironment& env, const Json&, CallResponder& respond) {
         reply_value(respond, Json(env.context.version));
       }},
      {"plugin:app|identifier", [](const PluginEnvironment& env, const Json&, CallResponder& respond) {
         reply_value(respond, Json(env.context.identifier));
       }},
      {"plugin:app|framework_version", [](const PluginEnvironment&, const Json&, CallResponder& respond) {
         reply_value(respond, Json("WebKitGTK " + std::to_string(webkit_get_major_version()) + "." +
                                   std::to_string(webkit_get_minor_version()) + "." +
                                   std::to_string(webkit_get_micro_version())));
       }},
  };
  return kCommands;
}

// The framework's built-in areas and the plugins: every "plugin:<area>|<command>" of these is theirs
// to define, and the grants decide which the page may call.
constexpr std::string_view kAreas[] = {"app",    "event", "image",  "menu",         "path",    "resources", "tray",
                                       "webview", "window", "dialog", "notification", "process", "shell",     "updater"};

bool names_an_area(std::string_view command) {
  constexpr std::string_view kPrefix = "plugin:";
  if (!command.starts_with(kPrefix)) return false;
  const auto bar = command.find('|');
  if (bar == std::string_view::npos) return false;
  const auto area = command.substr(kPrefix.size(), bar - kPrefix.size());
  return std::ranges::find(kAreas, area) != std::end(kAreas);
}

}  // namespace

bool shell_open_allowed(const std::string& target) {
  static const std::regex kPattern{std::string(kShellOpenPattern)};
  return std::regex_search(target, kPattern);
}

// A command outside every area is unknown; an area's command then meets the gate; a granted one
// that this desktop layer has no implementation for (the path and image helpers, say) is unknown
// too, since nothing here could run it.
void handle_plugin_call(const PluginEnvironment& environment, PageCall call, CallResponder respond) {
  const std::string unknown = "Command " + call.command + " not found";
  if (!names_an_area(call.command)) return respond(std::unexpected(unknown));
  if (auto refusal = check_plugin_call(environment.context.permissions, call.command, call.origin)) {
    return respond(std::unexpected(*refusal));
  }
  auto command = plugin_commands().find(call.command);
  if (command == plugin_commands().end()) return respond(std::unexpected(unknown));
  static const Json kNoArguments = Json::object();
  const Json& args = call.arguments && call.arguments->is_object() ? *call.arguments : kNoArguments;
  command->second(environment, args, respond);
}

}  // namespace marplune::desktop
