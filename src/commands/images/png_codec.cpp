/*
 * Converts between RGBA pixels and PNG bytes in memory through libpng's simplified png_image
 * interface. Each direction checks the dimensions before the pixel buffer is used, and turns a
 * libpng failure into an error carrying the library's message.
 */
#include "commands/images/png_codec.hpp"

#include <png.h>

#include <cstring>
#include <memory>
#include <string>

namespace marplune::commands {
namespace {

// png_image keeps codec state that must be freed on every path.
struct PngImage {
  png_image image;
  PngImage() {
    std::memset(&image, 0, sizeof image);
    // libpng requires a zeroed structure with this version set, and refuses it otherwise.
    image.version = PNG_IMAGE_VERSION;
  }
  // A copy would share the codec state, and both destructors would free it.
  PngImage(const PngImage&) = delete;
  PngImage& operator=(const PngImage&) = delete;
  ~PngImage() { png_image_free(&image); }
};

}  // namespace

Result<std::string> encode_png(const RgbaImage& image) {
  if (image.width == 0 || image.height == 0 ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
    return fail(AppError::pty("PNG encode error: image size does not match its pixels"));
  }
  PngImage png;
  png.image.width = image.width;
  png.image.height = image.height;
  png.image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With a null buffer this call only measures the size; the second one writes into a string of
  // that size.
  if (!png_image_write_to_memory(&png.image, nullptr, &size, 0, image.pixels.data(), 0, nullptr)) {
    return fail(AppError::pty(std::string("PNG encode error: ") + png.image.message));
  }
  std::string bytes(size, '\0');
  if (!png_image_write_to_memory(&png.image, bytes.data(), &size, 0, image.pixels.data(), 0, nullptr)) {
    return fail(AppError::pty(std::string("PNG write error: ") + png.image.message));
  }
  bytes.resize(size);
  return bytes;
}

Result<RgbaImage> decode_png(std::string_view bytes) {
  PngImage png;
  if (!png_image_begin_read_from_memory(&png.image, bytes.data(), bytes.size())) {
    return fail(AppError::pty(std::string("PNG decode error: ") + png.image.message));
  }
  // Checked before allocating: 10000 x 10000 just passes and takes 400 MB.
  if (static_cast<std::uint64_t>(png.image.width) * png.image.height > kMaxDecodedPixels) {
    return fail(AppError::pty("PNG decode error: image of " + std::to_string(png.image.width) + " x " +
                              std::to_string(png.image.height) + " pixels is too large"));
  }
  // Must precede PNG_IMAGE_SIZE, which computes from the format, and asks libpng to convert other
  // pixel layouts.
  png.image.format = PNG_FORMAT_RGBA;
  RgbaImage decoded;
  decoded.width = png.image.width;
  decoded.height = png.image.height;
  decoded.pixels.resize(PNG_IMAGE_SIZE(png.image));
  if (!png_image_finish_read(&png.image, nullptr, decoded.pixels.data(), 0, nullptr)) {
    return fail(AppError::pty(std::string("PNG frame error: ") + png.image.message));
  }
  return decoded;
}

}  // namespace marplune::commands
