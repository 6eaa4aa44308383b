/*
 * Decides which file names count as images, turns an image file into a data URL and lists the
 * pictures below a folder. Both the URL reader and the walk reduce a name to a lower-case
 * extension and look it up in the set for their purpose. The reader does so twice, for the name it
 * was given and for the file that name leads to. The sets are constant, and the walk collects into
 * a vector its caller owns.
 */
#include "commands/images/image_files.hpp"

#include <algorithm>
#include <array>

#include "common/base64.hpp"
#include "common/file_io.hpp"
#include "common/json.hpp"
#include "common/owned_file_read.hpp"

namespace marplune::commands {
namespace {

// Entries are lower case and without the dot, as is_image_extension compares them exactly. The
// sets differ on purpose of use: bmp can be viewed and saved but is not listed, and svg and ico
// cannot be saved.
constexpr std::array<std::string_view, 8> kViewable = {"png", "jpg", "jpeg", "svg", "ico", "gif", "bmp", "webp"};
constexpr std::array<std::string_view, 7> kListed = {"png", "jpg", "jpeg", "svg", "ico", "webp", "gif"};
constexpr std::array<std::string_view, 6> kSavable = {"png", "jpg", "jpeg", "webp", "gif", "bmp"};

// The root and folders down to this many levels below it are searched.
constexpr int kMaxListDepth = 3;

// Applies to files as well as folders, so ".icon.png" is left out like ".git" is.
bool skipped_entry(const std::string& name) {
  return name.starts_with('.') || name == "node_modules" || name == "target" || name == "vendor";
}

// The root is depth 0, so "a/b/c/x.png" is found but the folder "a/b/c/d" is not opened. A folder
// that cannot be opened adds nothing, and the walk goes on with its siblings.
void walk(const std::filesystem::path& root, const std::filesystem::path& folder, int depth,
          std::vector<std::string>& found) {
  if (depth > kMaxListDepth) return;
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) return;
  for (const auto& entry : entries) {
    const auto name = entry.path().filename().string();
    if (skipped_entry(name)) continue;
    // This follows links, so a linked folder is walked too; the depth limit is what ends a link
    // that points back to its own parent.
    if (entry.is_directory(error)) {
      walk(root, entry.path(), depth + 1, found);
      continue;
    }
    const auto extension = file_name_extension(entry.path());
    if (extension && is_image_extension(ascii_lower(lossy_utf8(*extension)), ImageUse::Listed)) {
      found.push_back(lossy_utf8(entry.path().lexically_relative(root).string()));
    }
  }
}

}  // namespace

bool is_image_extension(std::string_view lower_extension, ImageUse use) {
  auto contains = [&](const auto& set) { return std::ranges::find(set, lower_extension) != set.end(); };
  switch (use) {
    case ImageUse::Viewable: return contains(kViewable);
    case ImageUse::Listed: return contains(kListed);
    case ImageUse::Savable: return contains(kSavable);
  }
  return false;
}

std::string_view media_type_for(std::string_view lower_extension) {
  if (lower_extension == "jpg" || lower_extension == "jpeg") return "image/jpeg";
  if (lower_extension == "gif") return "image/gif";
  if (lower_extension == "webp") return "image/webp";
  if (lower_extension == "svg") return "image/svg+xml";
  if (lower_extension == "ico") return "image/x-icon";
  return "image/png";
}

// "a.tar.gz" gives "gz" and ".png" gives none, while "photo." gives an empty string, not none.
std::optional<std::string> file_name_extension(const std::filesystem::path& path) {
  const auto name = path.filename().string();
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which
  // bytes above 127 become where char is signed.
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

Result<std::string> read_image_base64(const std::string& path) {
  const auto dot = path.rfind('.');
  // Without a dot the whole path stands in as the extension. A file called just "png" passes this
  // first check and is refused by the second, which needs a real extension.
  const auto named_extension = ascii_lower(dot == std::string::npos ? path : path.substr(dot + 1));
  if (!is_image_extension(named_extension, ImageUse::Viewable)) {
    return fail(AppError::config("Not an image file: " + path));
  }
  std::error_code error;
  const auto canonical = std::filesystem::canonical(path, error);
  if (error) return fail(AppError::config("Failed to resolve image path: " + describe_os_error(error)));
  const auto real_extension = file_name_extension(canonical);
  if (!real_extension || !is_valid_utf8(*real_extension) ||
      !is_image_extension(ascii_lower(*real_extension), ImageUse::Viewable)) {
    return fail(AppError::config("Not an image file: " + lossy_utf8(canonical.string())));
  }
  // Reads the resolved path that was just checked, not the given one, so a link "pic.png" to
  // "notes.txt" has already been refused.
  auto bytes = read_owned_file(canonical, kImageFileLimit);
  if (!bytes) return fail(bytes.error());
  return "data:" + std::string(media_type_for(named_extension)) + ";base64," + to_base64(*bytes);
}

std::vector<std::string> list_project_images(const std::string& dir) {
  std::error_code error;
  const auto root = std::filesystem::canonical(dir, error);
  if (error || !std::filesystem::is_directory(root, error)) return {};
  std::vector<std::string> found;
  walk(root, root, 0, found);
  // Directory order is unspecified; sorting by bytes makes the result repeatable, with "B.png"
  // before "a.png".
  std::ranges::sort(found);
  return found;
}

}  // namespace marplune::commands
