// PNG in memory for the clipboard commands: encode 8-bit RGBA, and decode any PNG to 8-bit RGBA
// (grey, grey+alpha, palette and 16-bit images are converted, so every PNG reaches the clipboard).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/app_error.hpp"

namespace marplune::commands {

// Pixels red, green, blue, alpha, 8 bits each, rows top to bottom without gaps.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
  bool operator==(const RgbaImage&) const = default;
};

// "PNG encode error: ..." or "PNG write error: ..." as Pty errors.
Result<std::string> encode_png(const RgbaImage& image);
// The largest image the decoder accepts. The header alone decides how much memory the pixels take
// (four bytes each); a screenshot of a large display wall stays well below this.
inline constexpr std::uint64_t kMaxDecodedPixels = 100'000'000;

// "PNG decode error: ..." (header, or an image above kMaxDecodedPixels) or "PNG frame error: ..."
// (pixels) as Pty errors.
Result<RgbaImage> decode_png(std::string_view bytes);

}  // namespace marplune::commands
