// The front end's built files as the program carries them: one Brotli stream per file, found by
// path, plus the digests the page policy admits. The generator writes this data at build time from
// the Vite output; nothing here reads the disk.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace marplune::desktop {

struct EmbeddedAsset {
  std::string_view path;       // begins with "/"
  std::string_view mime_type;  // the Content-Type it is served with
  std::span<const std::uint8_t> brotli;
};

struct EmbeddedAssets {
  std::span<const EmbeddedAsset> files;
  // Page path to the CSP hash sources of its inline scripts ("'sha256-...'").
  std::map<std::string, std::vector<std::string>> page_digests;
  // Hash sources added to the script directive of every page.
  std::vector<std::string> global_script_digests;
};

// A 16 by 16 picture in 8-bit RGBA, rows top to bottom.
inline constexpr std::size_t kWindowIconSide = 16;
inline constexpr std::size_t kWindowIconBytes = kWindowIconSide * kWindowIconSide * 4;

// Defined by the generated source of the build tree.
EmbeddedAssets embedded_frontend_assets();
// The application configuration document (frontend/app/marplune.app.json) as compiled in.
std::string_view embedded_app_configuration();
// favicon.svg rendered at 16 by 16.
std::span<const std::uint8_t, kWindowIconBytes> embedded_window_icon();

}  // namespace marplune::desktop
