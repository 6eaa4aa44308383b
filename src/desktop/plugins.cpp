/*
 * Answers the page's plugin commands from one table that maps a command name to the argument keys
 * it may read and the function that runs it. handle_plugin_call checks the area, then the
 * permission, then looks up the table; the handler reads its input through PluginArgs and answers
 * with JSON text or an error. Window, shell and dialog commands go to the Host, and dialogs answer
 * later from a callback. The two updater commands answer from a background job and share
 * UpdateOffers: a check stores a manifest there, and an install needs the handle that check
 * returned.
 */
#include "desktop/plugins.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <regex>

#include "common/log.hpp"
#include "common/serial_worker.hpp"
#include "desktop/notifier.hpp"
#include "desktop/updater.hpp"

namespace marplune::desktop {
namespace {

// The arguments of one plugin call as its command declared them. Plugin arguments are lenient (a
// missing or ill-typed one takes its fallback), but a key the command does not declare is never
// read: the declaration is what the page is told to send.
class PluginArgs {
 public:
  // Keeps references only, so both the arguments and the key list must outlive this object. A
  // handler that answers later has to copy what it needs before it returns.
  PluginArgs(const Json& json, const std::vector<std::string>& declared) : json_(json), declared_(declared) {}

  // Null means the key is undeclared or was not sent. A key sent as JSON null still gives a
  // pointer, to a null value, so callers check the type before reading.
  const Json* value(std::string_view key) const {
    // The declaration is checked before the arguments, so an undeclared key reads as missing even
    // when the page did send it.
    if (std::ranges::find(declared_, key) == declared_.end()) {
      log::error(log::kCommands, "a plugin command reads the undeclared key " + std::string(key));
      return nullptr;
    }
    auto found = json_.find(key);
    return found == json_.end() ? nullptr : &*found;
  }
  // There is no conversion: a number 42 yields the fallback, not "42". An empty string that was
  // sent is returned as it is and does not trigger the fallback.
  std::string text(std::string_view key, std::string fallback = {}) const {
    const Json* found = value(key);
    return found && found->is_string() ? found->get<std::string>() : fallback;
  }
  // True only for a JSON true; the string "true", the number 1 and a missing key all read as
  // false.
  bool flag(std::string_view key) const {
    const Json* found = value(key);
    return found && found->is_boolean() && found->get<bool>();
  }

 private:
  const Json& json_;
  const std::vector<std::string>& declared_;
};

using PluginRun = std::function<void(const PluginEnvironment&, const PluginArgs& args, CallResponder&)>;

// The keys serve twice: PluginArgs enforces them and plugin_command_keys publishes them. A handler
// that starts reading a new argument must have it added here, or the value reads as missing.
struct PluginCommand {
  std::vector<std::string> keys;
  PluginRun run;
};

// Success without a value. The responder takes text that is already JSON, so this is the literal
// null and not an empty string.
void reply_null(CallResponder& respond) { respond(std::string("null")); }

// The manifest and packages are small next to these bounds; a bigger answer is not an update.
constexpr std::size_t kMaxManifestBytes = 1u << 20;
// The shift is done in unsigned int: 512 << 20 is 536,870,912, which fits 32 bits. From 4096u <<
// 20 on it would wrap, there to 0, before the widening to size_t.
constexpr std::size_t kMaxPackageBytes = 512u << 20;

struct OfferedUpdate {
  UpdateManifest manifest;
  SemanticVersion version;
};

// Has three outcomes: an error, an empty optional when there is nothing newer, and an offer. The
// fetch blocks, so this belongs on the background worker.
std::expected<std::optional<OfferedUpdate>, std::string> check_for_update(const AppContext& context,
                                                                          UpdateTransport transport) {
  // Only the first endpoint is asked; this check also keeps front() from being called on an empty
  // list.
  if (context.updater.endpoints.empty()) return std::unexpected("no update endpoint is configured");
  auto text = fetch_update(context.updater.endpoints.front(), kMaxManifestBytes, transport);
  if (!text) return std::unexpected(text.error());
  auto manifest = parse_update_manifest(*text);
  if (!manifest) return std::unexpected(manifest.error());
  auto version = newer_version(context.package.version, manifest->version);
  // No newer version is a successful answer, which the caller turns into null for the page and not
  // into an error.
  if (!version) return std::optional<OfferedUpdate>();
  return std::optional<OfferedUpdate>(OfferedUpdate{std::move(*manifest), *version});
}

// The reply carries the handle under which the offer is kept: the page installs by that handle.
void updater_check(const PluginEnvironment& env, CallResponder respond) {
  const AppContext& context = env.context;
  UpdateOffers& offers = env.offers;
  const UpdateTransport transport = env.update_transport;
  // The job may run after this function has returned, so it captures the context and the offers
  // themselves and not env; both must outlive the worker's jobs. The responder is copied, not
  // moved, so that the branch below can still answer when the job does not start.
  if (!env.background.run([&context, &offers, transport, respond]() mutable {
        auto offered = check_for_update(context, transport);
        if (!offered) return respond(std::unexpected(offered.error()));
        if (!*offered) return respond(std::string("null"));
        const UpdateManifest& manifest = (*offered)->manifest;
        // A newer version is reported even when the manifest lists no package for this platform;
        // "available" is then false.
        Json reply{{"version", manifest.version},
                   {"currentVersion", context.version},
                   {"body", manifest.notes},
                   {"date", manifest.pub_date},
                   {"available", manifest.platforms.contains(update_target())}};
        // The whole manifest is stored, so a later install works from the URLs and signatures
        // fetched here and takes nothing but the handle from the page.
        reply["rid"] = offers.offer(manifest);
        respond(to_compact(reply));
      })) {
    respond(std::unexpected("the updater could not start its worker"));
  }
}

// Downloads the offered package and checks its signature. A verified package is still not
// installed: this build has no installer for its platform, and it says so rather than pretending.
void updater_download_and_install(const PluginEnvironment& env, const PluginArgs& args, CallResponder respond) {
  const Json* rid = args.value("rid");
  // The order of the tests matters: the type comes first because get throws on a string, and the
  // range comes before the narrowing to 32 bits. Without the range test 4294967297 would wrap to 1
  // and could find a different offer. Negative and fractional numbers are not unsigned and end as
  // "no update was offered".
  auto manifest = rid && rid->is_number_unsigned() && rid->get<std::uint64_t>() <= UINT32_MAX
                      ? env.offers.find(rid->get<std::uint32_t>())
                      : std::nullopt;
  if (!manifest) return respond(std::unexpected("no update was offered under this handle"));
  const AppContext& context = env.context;
  const UpdateTransport transport = env.update_transport;
  // The manifest moves into the job, which then depends on no local of this function. The
  // responder is copied for the same reason as in updater_check.
  if (!env.background.run([&context, transport, manifest = std::move(*manifest), respond]() mutable {
        auto package = manifest.platforms.find(update_target());
        if (package == manifest.platforms.end()) {
          return respond(std::unexpected("the update has no package for " + update_target()));
        }
        auto bytes = fetch_update(package->second.url, kMaxPackageBytes, transport);
        if (!bytes) return respond(std::unexpected(bytes.error()));
        // The signature is checked over the complete download in memory, with the key from the
        // application's own configuration and the signature from the stored manifest.
        auto verified = verify_update_signature(context.updater.pubkey, *bytes, package->second.signature);
        if (!verified) return respond(std::unexpected(verified.error()));
        // Each way through this job answers with an error, so the page's call fails even after a
        // good signature.
        respond(std::unexpected("update " + manifest.version +
                                " verified, but installing packages is not supported "
                                "on " +
                                update_target()));
      })) {
    respond(std::unexpected("the updater could not start its worker"));
  }
}
void reply_value(CallResponder& respond, const Json& value) { respond(to_compact(value)); }

// The match is exact, so an unknown, missing or differently cased kind such as "Warning" becomes
// Info.
MessageLevel level_of(const std::string& kind) {
  if (kind == "warning") return MessageLevel::Warning;
  if (kind == "error") return MessageLevel::Error;
  return MessageLevel::Info;
}

// Serves both emit and emit_to, which declare the same keys and so behave alike. A missing payload
// is sent as JSON null, and a missing event name reaches the host as an empty string.
void emit_event(const PluginEnvironment& env, const PluginArgs& args, CallResponder& respond) {
  const Json* payload = args.value("payload");
  auto emitted = env.host.emit(args.text("event"), payload ? *payload : Json(nullptr));
  emitted ? reply_null(respond) : respond(std::unexpected(emitted.error().text()));
}

// [{"name": text, "extensions": [text, ...]}, ...]; entries of any other shape are left out.
std::vector<FileFilter> file_filters_of(const Json& filters) {
  std::vector<FileFilter> out;
  if (!filters.is_array()) return out;
  for (const Json& entry : filters) {
    // Each contains must come before its lookup: operator[] on a const Json with a missing key is
    // undefined behaviour, not a null result.
    if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string() || !entry.contains("extensions") ||
        !entry["extensions"].is_array()) {
      continue;
    }
    FileFilter filter{entry["name"].get<std::string>(), {}};
    for (const Json& extension : entry["extensions"]) {
      if (extension.is_string() && !extension.get_ref<const std::string&>().empty()) {
        filter.extensions.push_back(extension.get<std::string>());
      }
    }
    // A filter left without extensions is dropped. For example, ["png", 7, ""] keeps the filter
    // with "png" alone, while [7, ""] removes it altogether.
    if (!filter.extensions.empty()) out.push_back(std::move(filter));
  }
  return out;
}

// An unrecognised or missing value falls back to a single OK button.
MessageButtons buttons_of(const std::string& buttons) {
  if (buttons == "OkCancel") return MessageButtons::OkCancel;
  if (buttons == "YesNo") return MessageButtons::YesNo;
  return MessageButtons::Ok;
}

// Built once, on the first call, and returned by reference, so an iterator from one call can be
// compared with end() from another. The transparent std::less<> also permits lookups by
// string_view.
const std::map<std::string, PluginCommand, std::less<>>& plugin_commands() {
  static const std::map<std::string, PluginCommand, std::less<>> kCommands = {
      // Listeners live in the page; the core broadcasts every event, so these only confirm.
      {"plugin:event|listen", {{}, [](auto&, auto&, auto& respond) { reply_null(respond); }}},
      {"plugin:event|unlisten", {{}, [](auto&, auto&, auto& respond) { reply_null(respond); }}},
      {"plugin:event|emit", {{"event", "payload"}, emit_event}},
      {"plugin:event|emit_to", {{"event", "payload"}, emit_event}},
      {"plugin:window|set_title",
       {{"title"},
        [](const PluginEnvironment& env, const PluginArgs& args, CallResponder& respond) {
          env.host.set_title(args.text("title"));
          reply_null(respond);
        }}},
      {"plugin:window|set_theme",
       {{"theme"},
        [](const PluginEnvironment& env, const PluginArgs& args, CallResponder& respond) {
          // A missing or unknown theme follows the system.
          const std::string theme = args.text("theme");
          env.host.set_theme(theme == "dark"    ? WindowTheme::Dark
                             : theme == "light" ? WindowTheme::Light
                                                : WindowTheme::System);
          reply_null(respond);
        }}},
      {"plugin:window|start_dragging",
       {{},
        [](const PluginEnvironment& env, const PluginArgs&, CallResponder& respond) {
          env.host.start_dragging();
          reply_null(respond);
        }}},
      {"plugin:window|internal_toggle_maximize",
       {{},
        [](const PluginEnvironment& env, const PluginArgs&, CallResponder& respond) {
          env.host.toggle_maximize();
          reply_null(respond);
        }}},
      {"plugin:window|set_focus",
       {{},
        [](const PluginEnvironment& env, const PluginArgs&, CallResponder& respond) {
          env.host.focus();
          reply_null(respond);
        }}},
      {"plugin:shell|open",
       {{"path"},
        [](const PluginEnvironment& env, const PluginArgs& args, CallResponder& respond) {
          // A missing path becomes an empty string, which the pattern below refuses, so the host
          // is never asked to open it.
          const std::string target = args.text("path");
          if (!shell_open_allowed(target)) {
            respond(std::unexpected("Refused to open \"" + target +
                                    "\": only mailto:, tel:, http:// and https:// addresses are opened"));
            return;
          }
          auto opened = env.host.open_uri(target);
          opened ? reply_null(respond) : respond(std::unexpected(opened.error()));
        }}},
      {"plugin:dialog|message",
       {{"message", "title", "kind", "buttons", "yesButtonLabel", "noButtonLabel"},
        [](const PluginEnvironment& env, const PluginArgs& args, CallResponder& respond) {
          const MessageButtons buttons = buttons_of(args.text("buttons"));
          // The two empty values at the end are the button labels, filled in below for a yes/no
          // question.
          MessageBox box{level_of(args.text("kind")), args.text("title"), args.text("message"), buttons, {}, {}};
          // Only a yes/no question carries labels of its own; the other boxes keep OK and Cancel.
          if (buttons == MessageButtons::YesNo) {
            box.accept_label = args.text("yesButtonLabel");
            box.decline_label = args.text("noButtonLabel");
          }
          // The answer may come after this handler has returned, so the callback owns a copy of
          // the responder and touches neither args nor env. The page gets true for OK or Yes and
          // false for any other answer.
          env.host.show_message_box(std::move(box), [respond](MessageAnswer answer) mutable {
            respond(to_compact(Json(answer == MessageAnswer::Ok || answer == MessageAnswer::Yes)));
          });
        }}},
      {"plugin:dialog|open",
       {{"title", "directory", "multiple", "defaultPath", "filters"},
        [](const PluginEnvironment& env, const PluginArgs& args, CallResponder& respond) {
          // The fourth value separates the two file dialogs: false here, true in the save command.
          FilePicker picker{args.text("title"), args.flag("directory"), args.flag("multiple"), false, std::nullopt, {}};
          // A null or ill-typed start path leaves default_path unset.
          if (const Json* start = args.value("defaultPath"); start && start->is_string()) picker.default_path = *start;
          if (const Json* filters = args.value("filters")) picker.filters = file_filters_of(*filters);
          // Read before the picker is moved into the call, since the callback needs it to choose
          // the shape of the reply.
          const bool multiple = picker.multiple;
          env.host.pick_files(std::move(picker), [respond, multiple](auto paths) mutable {
            // A failed dialog and an empty selection look the same to the page: null.
            if (!paths || paths->empty()) return respond(std::string("null"));
            // The request decides the shape, not the number of files: with "multiple" one chosen
            // file is ["/a"], without it "/a".
            respond(multiple ? to_compact(Json(*paths)) : to_compact(Json(paths->front())));
          });
        }}},
      {"plugin:dialog|save",
       {{"title", "defaultPath"},
        [](const PluginEnvironment& env, const PluginArgs& args, CallResponder& respond) {
          // Saving names one file, so "directory" and "multiple" are fixed to false and are not
          // among the declared keys.
          FilePicker picker{args.text("title"), false, false, true, std::nullopt, {}};
          if (const Json* start = args.value("defaultPath"); start && start->is_string()) picker.default_path = *start;
          env.host.pick_files(std::move(picker), [respond](auto paths) mutable {
            respond(paths && !paths->empty() ? to_compact(Json(paths->front())) : std::string("null"));
          });
        }}},
      {"plugin:notification|is_permission_granted",
       {{},
        [](const PluginEnvironment& env, const PluginArgs&, CallResponder& respond) {
          reply_value(respond, Json(env.notifier.available()));
        }}},
      {"plugin:notification|request_permission",
       {{},
        [](const PluginEnvironment& env, const PluginArgs&, CallResponder& respond) {
          // Nothing is asked of the user: the answer restates whether the notifier is available,
          // as a word here and as a boolean in is_permission_granted.
          reply_value(respond, Json(env.notifier.available() ? "granted" : "denied"));
        }}},
      {"plugin:notification|notify",
       {{"title", "body"},
        [](const PluginEnvironment& env, const PluginArgs& args, CallResponder& respond) {
          auto shown = env.notifier.show(args.text("title"), args.text("body"));
          shown ? reply_null(respond) : respond(std::unexpected(shown.error()));
        }}},
      {"plugin:process|exit",
       {{"code"},
        [](const PluginEnvironment& env, const PluginArgs& args, CallResponder& respond) {
          const Json* code = args.value("code");
          // The reply goes out before the exit is requested, so the page's call is answered while
          // the program is still running.
          reply_null(respond);
          // A code that is missing or not an integer, such as "2" or 1.5, exits with 0.
          env.host.request_exit(code && code->is_number_integer() ? code->get<int>() : 0);
        }}},
      {"plugin:process|restart",
       {{},
        [](const PluginEnvironment& env, const PluginArgs&, CallResponder& respond) {
          // Answered first, as for exit, because a restart replaces the page that is waiting.
          reply_null(respond);
          env.host.restart();
        }}},
      {"plugin:updater|check",
       {{},
        [](const PluginEnvironment& env, const PluginArgs&, CallResponder& respond) { updater_check(env, respond); }}},
      {"plugin:updater|download_and_install",
       {{"rid"},
        [](const PluginEnvironment& env, const PluginArgs& args, CallResponder& respond) {
          updater_download_and_install(env, args, respond);
        }}},
      {"plugin:app|name",
       {{},
        [](const PluginEnvironment& env, const PluginArgs&, CallResponder& respond) {
          reply_value(respond, Json(env.context.package.name));
        }}},
      {"plugin:app|version",
       {{},
        [](const PluginEnvironment& env, const PluginArgs&, CallResponder& respond) {
          reply_value(respond, Json(env.context.version));
        }}},
      {"plugin:app|identifier",
       {{},
        [](const PluginEnvironment& env, const PluginArgs&, CallResponder& respond) {
          reply_value(respond, Json(env.context.identifier));
        }}},
      {"plugin:app|framework_version",
       {{},
        [](const PluginEnvironment& env, const PluginArgs&, CallResponder& respond) {
          reply_value(respond, Json(env.host.framework_version()));
        }}},
  };
  return kCommands;
}

// The framework's built-in areas and the plugins: every "plugin:<area>|<command>" of these is theirs
// to define, and the grants decide which the page may call.
constexpr std::string_view kAreas[] = {"app",          "event",   "image",   "menu",   "path",
                                       "resources",    "tray",    "webview", "window", "dialog",
                                       "notification", "process", "shell",   "updater"};

// For "plugin:window|set_focus" the prefix is 7 long and the bar is at 13, so the area is the 6
// characters "window". The prefix has no bar in it, so a bar found is at 7 or later and the
// subtraction cannot wrap. The area must match whole: "windows" is not "window".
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
  // Static, so the expression is compiled once and not on each call.
  static const std::regex kPattern{std::string(kShellOpenPattern)};
  return std::regex_search(target, kPattern);
}

// A command outside every area is unknown; an area's command then meets the gate; a granted one
// that this desktop layer has no implementation for (the path and image helpers, say) is unknown
// too, since nothing here could run it.
void handle_plugin_call(const PluginEnvironment& environment, PageCall call, CallResponder respond) {
  const std::string unknown = "Command " + call.command + " not found";
  if (!names_an_area(call.command)) return respond(std::unexpected(unknown));
  // A value here is the refusal text; an empty result lets the call go on.
  if (auto refusal = check_plugin_call(environment.context.permissions, call.command, call.origin)) {
    return respond(std::unexpected(*refusal));
  }
  auto command = plugin_commands().find(call.command);
  if (command == plugin_commands().end()) return respond(std::unexpected(unknown));
  // Static because PluginArgs keeps a reference to it. Arguments that are absent, or are an array
  // or another non-object, read as an empty object, so each key takes its fallback.
  static const Json kNoArguments = Json::object();
  const Json& args = call.arguments && call.arguments->is_object() ? *call.arguments : kNoArguments;
  // The PluginArgs is a temporary that ends with this statement, which is why handlers copy values
  // into their callbacks.
  command->second.run(environment, PluginArgs(args, command->second.keys), respond);
}

std::vector<std::pair<std::string, std::vector<std::string>>> plugin_command_keys() {
  std::vector<std::pair<std::string, std::vector<std::string>>> out;
  // The promised name order comes from the map's sorting, so another container here would need a
  // sort.
  for (const auto& [name, command] : plugin_commands()) out.emplace_back(name, command.keys);
  return out;
}

}  // namespace marplune::desktop
