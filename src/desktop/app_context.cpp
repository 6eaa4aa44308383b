/*
 * Turns the configuration JSON into an AppContext in one pass, section by section, and gives up
 * with a ContextBuildError at the first fault its checks find. The small helpers at the top do the
 * lookups and type checks; the window and permission decoders and decode_app_context are built on
 * them. build_app_context runs the same path on the configuration and icon compiled into the
 * program.
 */
#include "desktop/app_context.hpp"

#include <algorithm>
#include <charconv>
#include <regex>

namespace marplune::desktop {
namespace {

// Returns a reference into `object`, so the parsed document must stay alive and unchanged while
// the result is in use. A value that is not an object has no keys to find and is reported as
// lacking the key.
const Json& member(const Json& object, std::string_view key) {
  auto found = object.find(key);
  if (found == object.end()) throw ContextBuildError("application configuration lacks " + std::string(key));
  return *found;
}

std::string text(const Json& object, std::string_view key) {
  const Json& value = member(object, key);
  if (!value.is_string()) throw ContextBuildError(std::string(key) + " must be a string");
  return value.get<std::string>();
}

std::vector<std::string> texts(const Json& array) {
  if (!array.is_array()) throw ContextBuildError("expected an array of strings");
  std::vector<std::string> out;
  for (const Json& item : array) {
    if (!item.is_string()) throw ContextBuildError("expected an array of strings");
    out.push_back(item.get<std::string>());
  }
  return out;
}

// A missing key and an explicit null both give nullopt, which leaves the fallback to the caller. A
// fraction such as 800.5 is refused, not rounded.
std::optional<int> optional_size(const Json& window, std::string_view key) {
  auto found = window.find(key);
  if (found == window.end() || found->is_null()) return std::nullopt;
  if (!found->is_number_integer()) throw ContextBuildError(std::string(key) + " must be an integer");
  return found->get<int>();
}

WindowConfig decode_window(const Json& window) {
  WindowConfig config;
  config.label = text(window, "label");
  config.url = text(window, "url");
  config.title = text(window, "title");
  // Width and height fall back to WindowConfig's own 800 by 600, while the four limits after them
  // stay empty when not configured.
  config.width = optional_size(window, "width").value_or(config.width);
  config.height = optional_size(window, "height").value_or(config.height);
  config.min_width = optional_size(window, "minWidth");
  config.min_height = optional_size(window, "minHeight");
  config.max_width = optional_size(window, "maxWidth");
  config.max_height = optional_size(window, "maxHeight");
  config.hidden_title = window.value("hiddenTitle", false);
  config.title_bar_style = window.value("titleBarStyle", std::string("visible"));
  return config;
}

void check_dev_url(const std::string& url) {
  static const std::regex kHttpUrl(R"(^https?://[A-Za-z0-9.-]+(:[0-9]{1,5})?(/.*)?$)");
  if (!std::regex_match(url, kHttpUrl)) throw ContextBuildError("devUrl is not an http URL: " + url);
}

// Turns the configuration round, from commands listed per capability to grants listed per command.
// A capability with windows ["main"] and commands {"dialog": ["open"]} adds a grant for "main"
// under "plugin:dialog|open". A second capability naming the same command appends another grant
// and replaces nothing.
PermissionTable decode_permissions(const Json& permissions) {
  PermissionTable table;
  for (const auto& [_, capability] : permissions.items()) {
    const PermissionGrant grant{texts(member(capability, "windows"))};
    for (const auto& [area, commands] : member(capability, "commands").items()) {
      for (const std::string& command : texts(commands)) table["plugin:" + area + "|" + command].push_back(grant);
    }
  }
  return table;
}

}  // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  SemanticVersion version;
  unsigned* parts[] = {&version.major, &version.minor, &version.patch};
  const char* cursor = text.data();
  const char* end = text.data() + text.size();
  for (std::size_t i = 0; i < 3; ++i) {
    if (cursor == end || !std::isdigit(static_cast<unsigned char>(*cursor))) return std::nullopt;
    // A leading zero is not a version number ("01" is not 1).
    if (*cursor == '0' && cursor + 1 != end && std::isdigit(static_cast<unsigned char>(cursor[1]))) return std::nullopt;
    // from_chars reports a number too large for unsigned as an error instead of wrapping it, so
    // such a version is refused.
    auto [next, error] = std::from_chars(cursor, end, *parts[i]);
    if (error != std::errc()) return std::nullopt;
    cursor = next;
    if (i < 2) {
      if (cursor == end || *cursor != '.') return std::nullopt;
      ++cursor;
    }
  }
  if (cursor != end) return std::nullopt;
  return version;
}

AppContext decode_app_context(std::string_view configuration, std::span<const std::uint8_t, kWindowIconBytes> icon,
                              EmbeddedAssets assets) {
  auto document = parse_json(configuration);
  if (!document || !document->is_object()) throw ContextBuildError("application configuration is not a JSON object");
  const Json& config = *document;
  AppContext context;

  context.product_name = text(config, "productName");
  context.version = text(config, "version");
  context.identifier = text(config, "identifier");

  const Json& windows = member(config, "windows");
  if (!windows.is_array() || windows.size() != 1) throw ContextBuildError("exactly one window is configured");
  context.window = decode_window(windows.front());

  const Json& security = member(config, "security");
  for (const Json& directive : member(security, "csp")) {
    // The first word names the directive and the rest are its sources: ["img-src", "'self'",
    // "data:"] becomes img-src with two sources. The empty check must come before front() and
    // begin() + 1.
    std::vector<std::string> words = texts(directive);
    if (words.empty()) throw ContextBuildError("empty CSP directive");
    context.csp.push_back({words.front(), std::vector<std::string>(words.begin() + 1, words.end())});
  }
  context.asset_scope = texts(member(security, "assetScope"));

  const Json& build = member(config, "build");
  context.dev_url = text(build, "devUrl");
  check_dev_url(context.dev_url);
  context.frontend_dist = text(build, "frontendDist");
  context.bundle_icons = texts(member(config, "bundleIcons"));

  context.plugins = member(config, "plugins");
  // This reference points into context.plugins, not into the document, so context.plugins must not
  // be reassigned before the reads below.
  const Json& updater = member(context.plugins, "updater");
  context.updater.endpoints = texts(member(updater, "endpoints"));
  context.updater.pubkey = text(updater, "pubkey");

  const Json& package = member(config, "package");
  context.package.name = text(package, "name");
  // This version must parse into three numbers; the top-level "version" above is kept as plain
  // text.
  auto version = parse_semantic_version(text(package, "version"));
  if (!version) throw ContextBuildError("package version is not a semantic version");
  context.package.version = *version;
  context.package.authors = text(package, "authors");
  context.package.description = text(package, "description");
  context.package.short_name = text(package, "shortName");

  context.permissions = decode_permissions(member(config, "permissions"));
  std::ranges::copy(icon, context.window_icon.begin());
  context.assets = std::move(assets);
  return context;
}

AppContext build_app_context(EmbeddedAssets assets) {
  return decode_app_context(embedded_app_configuration(), embedded_window_icon(), std::move(assets));
}

}  // namespace marplune::desktop
