// Image files of a project and the page's data URLs: which extensions count as images for which
// purpose, their media types, and the walk that lists a project's pictures.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/app_error.hpp"

namespace marplune::commands {

// The largest image read for the page or copied into a temporary file: photographs and screenshots
// are a few MB; the bound keeps a huge file, or a pipe named like an image, from being taken whole
// into memory (and, for the page, into a data URL a third larger again).
inline constexpr std::size_t kImageFileLimit = std::size_t{64} << 20;

enum class ImageUse { Viewable, Listed, Savable };

bool is_image_extension(std::string_view lower_extension, ImageUse use);
// bmp and unknown extensions fall back to "image/png".
std::string_view media_type_for(std::string_view lower_extension);

// The part of a file name after its last "."; none when there is no "." or the only one leads.
std::optional<std::string> file_name_extension(const std::filesystem::path& path);

std::string ascii_lower(std::string_view text);

// "data:<type>;base64,<bytes>" of an image file; refuses names and link targets that are no image.
Result<std::string> read_image_base64(const std::string& path);

// Image paths relative to `dir`, down to three folder levels, sorted; never fails.
std::vector<std::string> list_project_images(const std::string& dir);

}  // namespace marplune::commands
