// The application context: the program's identity, its one window, the page policy, the plugin
// settings, the permission grants and the embedded front end, fixed when the program is built.
// Decoding the compiled-in configuration is the only work here; serving, windows and the gate
// use the result.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "desktop/embedded_assets.hpp"
#include "desktop/permissions.hpp"

namespace marplune::desktop {

struct SemanticVersion {
  unsigned major = 0, minor = 0, patch = 0;
  bool operator==(const SemanticVersion&) const = default;
  auto operator<=>(const SemanticVersion&) const = default;
};

// "1.2.3" (an optional leading "v" and a pre-release or build suffix are not accepted).
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

struct WindowConfig {
  std::string label;
  std::string url;
  std::string title;
  int width = 800, height = 600;
  std::optional<int> min_width, min_height, max_width, max_height;
  bool hidden_title = false;
  std::string title_bar_style = "visible";
};

struct PackageInfo {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string short_name;
};

struct CspDirective {
  std::string name;
  std::vector<std::string> sources;
};

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;  // Base64 of the two-line public-key file
};

struct AppContext {
  std::string product_name;
  std::string version;
  std::string identifier;
  WindowConfig window;
  std::vector<CspDirective> csp;
  std::vector<std::string> asset_scope;
  std::string dev_url;
  std::string frontend_dist;
  std::vector<std::string> bundle_icons;
  Json plugins;  // {"updater": {"endpoints": [...], "pubkey": "..."}}
  UpdaterSettings updater;
  PackageInfo package;
  PermissionTable permissions;
  std::array<std::uint8_t, kWindowIconBytes> window_icon{};
  EmbeddedAssets assets;
};

// A configuration that cannot be decoded is a fault of the build, not of the user.
struct ContextBuildError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Builds the context from a configuration document; throws ContextBuildError on a faulty one.
AppContext decode_app_context(std::string_view configuration, std::span<const std::uint8_t, kWindowIconBytes> icon,
                              EmbeddedAssets assets);

// The context of this build: the compiled-in configuration and icon with the given assets.
AppContext build_app_context(EmbeddedAssets assets);

}  // namespace marplune::desktop
