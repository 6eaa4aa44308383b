/*
 * Drives the image and clipboard commands by name and JSON arguments through a command table, and
 * checks the PNG decoding and extension rules beneath them. The fixture points TMPDIR at a fresh
 * folder and puts an in-memory clipboard into the command context, so a test can inspect the files
 * and selections that a command wrote. Error replies are compared whole, or by their start where
 * the rest is a reason the test leaves open. PNG input is built in memory, either as real pixels
 * in a chosen format or as a bare header.
 */
#include "commands/images/image_commands.hpp"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>

#include "commands/images/clipboard.hpp"
#include "commands/images/image_files.hpp"
#include "commands/images/png_codec.hpp"
#include "commands/images/temp_files.hpp"
#include "common/base64.hpp"
#include "common/file_io.hpp"
#include "support/command_harness.hpp"
#include "support/temp_dir.hpp"

namespace marplune::commands {
namespace {

using marplune::testing::call_command;
using marplune::testing::ScopedEnv;
using marplune::testing::TempDir;

// Stands in for the system clipboard: tests set the public fields before a command and read them
// after it. The clipboard and the primary selection are separate fields, so a write to the wrong
// one shows.
class MemoryClipboard final : public Clipboard {
 public:
  // An empty optional means that nothing of this kind is held, which the commands have to turn
  // into a reply of their own.
  std::optional<std::string> text;
  std::optional<RgbaImage> image;
  std::optional<std::string> primary;
  // While this is set, both setters return it as their error and leave the stored values
  // untouched; the read methods still succeed.
  std::optional<std::string> set_failure;

  std::optional<std::string> read_text() override { return text; }
  std::optional<RgbaImage> read_image() override { return image; }
  std::expected<void, std::string> set_image(const RgbaImage& value) override {
    if (set_failure) return std::unexpected(*set_failure);
    image = value;
    return {};
  }
  std::optional<std::string> read_primary_text() override { return primary; }
  std::expected<void, std::string> set_primary_text(const std::string& value) override {
    if (set_failure) return std::unexpected(*set_failure);
    primary = value;
    return {};
  }
};

// A 2x1 image in the given libpng format: red then half-transparent blue (as far as the format holds).
std::string png_in_format(std::uint32_t format) {
  png_image image;
  // libpng's simplified API wants the struct zeroed and its version set before the first call;
  // stray bytes would be taken for a live image state.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = 2;
  image.height = 1;
  image.format = PNG_FORMAT_RGBA;
  const std::uint8_t rgba[] = {255, 0, 0, 255, 0, 0, 255, 128};
  // Let libpng convert our RGBA pixels into the wanted colour type by reading them back in that format.
  png_alloc_size_t size = 0;
  // With a null buffer libpng only reports the size it needs, so the image is written twice: once
  // to measure and once into a string of that length.
  png_image_write_to_memory(&image, nullptr, &size, 0, rgba, 0, nullptr);
  std::string rgba_png(size, '\0');
  png_image_write_to_memory(&image, rgba_png.data(), &size, 0, rgba, 0, nullptr);
  png_image read;
  std::memset(&read, 0, sizeof read);
  read.version = PNG_IMAGE_VERSION;
  // Reading the header fills in width, height and the file's own format. The wanted format must
  // therefore be set after this call, and before the buffer sizes below are derived from it.
  png_image_begin_read_from_memory(&read, rgba_png.data(), size);
  read.format = format;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(read));
  std::vector<std::uint8_t> colormap(PNG_IMAGE_COLORMAP_SIZE(read));
  png_image_finish_read(&read, nullptr, pixels.data(), 0, colormap.data());
  png_alloc_size_t out_size = 0;
  // After the read the struct describes the converted pixels, with the number of palette entries
  // where there is a palette, so it can go straight to the writer. The 0 after the size asks for
  // no reduction to 8 bits, which keeps the linear format at 16 bits per channel.
  png_image_write_to_memory(&read, nullptr, &out_size, 0, pixels.data(), 0, colormap.data());
  std::string out(out_size, '\0');
  png_image_write_to_memory(&read, out.data(), &out_size, 0, pixels.data(), 0, colormap.data());
  png_image_free(&read);
  // The write stores the number of bytes really used in out_size, so the string is cut to that
  // length.
  out.resize(out_size);
  return out;
}

// A PNG that is only a header for an RGBA image of the given size, and an empty frame.
std::string png_header_only(std::uint32_t width, std::uint32_t height) {
  // A PNG chunk is the length of its data, a four-letter type, the data and a CRC-32. The CRC
  // covers type and data but not the length, which is why both are joined first.
  const auto chunk = [](const std::string& type, const std::string& data) {
    const auto big_endian = [](std::uint32_t value) {
      return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
                         static_cast<char>(value)};
    };
    const std::string body = type + data;
    const auto crc = ::crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    // The length counts the data alone: 13 for IHDR (two sizes of 4 bytes and 5 single bytes) and
    // 0 for the empty IDAT and IEND.
    return big_endian(static_cast<std::uint32_t>(data.size())) + body + big_endian(static_cast<std::uint32_t>(crc));
  };
  std::string header;
  for (std::uint32_t value : {width, height}) {
    // Most significant byte first: 60000 is 0xEA60 and becomes the bytes 00 00 EA 60.
    for (int shift : {24, 16, 8, 0}) header.push_back(static_cast<char>(value >> shift));
  }
  // The explicit length keeps the zero bytes; without it the string would end after the first two
  // bytes.
  header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, no interlacing
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", "") + chunk("IEND", "");
}

// The header alone decides the size of the pixel buffer; a few bytes must not make us allocate
// gigabytes.
TEST(PngCodec, ImageAboveThePixelBoundIsRefusedFromItsHeader) {
  // 60000 x 60000 pixels would take 14.4 billion bytes as RGBA, more than 32 bits can count. 10000
  // x 10001 is 100,010,000 pixels and must be refused as well.
  const struct {
    std::uint32_t width, height;
    const char* expected;
  } rows[] = {
      {60000, 60000, "PTY error: PNG decode error: image of 60000 x 60000 pixels is too large"},
      {10000, 10001, "PTY error: PNG decode error: image of 10000 x 10001 pixels is too large"},
      {1, 1, "PTY error: PNG frame error: "},  // within the bound: the empty frame is what fails
  };
  for (const auto& row : rows) {
    const auto decoded = decode_png(png_header_only(row.width, row.height));
    ASSERT_FALSE(decoded) << row.expected;
    // Only the start is compared, because the frame error goes on with a reason that the row
    // leaves open.
    EXPECT_TRUE(decoded.error().text().starts_with(row.expected)) << decoded.error().text();
  }
}

// gtest builds a new fixture object for each test, so the folder, the table and the clipboard
// start out empty every time.
class ImageCommands : public ::testing::Test {
 protected:
  // Must stay ahead of tmpdir, whose initializer asks it for its path; members are built in the
  // order of their declaration.
  TempDir tmp;
  ScopedEnv tmpdir{"TMPDIR", tmp.path().string()};
  // With no runtime folder the commands put their files below TMPDIR, where own_temp_folder can
  // predict the path.
  ScopedEnv runtime{"XDG_RUNTIME_DIR", std::nullopt};
  CommandTable table;
  // Shared with the context, so a test can change the clipboard between two calls and see what a
  // command stored in it.
  std::shared_ptr<MemoryClipboard> clipboard = std::make_shared<MemoryClipboard>();
  CommandContext context;

  void SetUp() override {
    register_image_commands(table);
    context.clipboard = clipboard;
  }
  CommandReply call(const std::string& name, const Json& args) { return call_command(table, name, args, context); }
  // A reply is JSON text, so a path or data URL arrives in quotes and has to be parsed. The reply
  // is dereferenced without a check: use this only where the call is expected to succeed.
  std::string path_of(const CommandReply& reply) { return Json::parse(*reply).get<std::string>(); }
  // This user's folder of that name in the shared temporary folder.
  std::filesystem::path own_temp_folder(const std::string& name) {
    // For user id 1000 the name "marplune-drops" becomes marplune-drops-1000.
    return tmp.path() / (name + "-" + std::to_string(::geteuid()));
  }
};

// The three uses do not nest: svg and ico can be listed but not saved, bmp can be saved but is not
// listed. media_type_for has no failure result; bmp and an unknown extension such as txt both give
// image/png.
TEST(ImageFiles, ExtensionSetsAndMediaTypes) {
  const struct {
    std::string extension;
    bool viewable, listed, savable;
    std::string media_type;
  } rows[] = {
      {"png", true, true, true, "image/png"},     {"jpg", true, true, true, "image/jpeg"},
      {"jpeg", true, true, true, "image/jpeg"},   {"gif", true, true, true, "image/gif"},
      {"webp", true, true, true, "image/webp"},   {"svg", true, true, false, "image/svg+xml"},
      {"ico", true, true, false, "image/x-icon"}, {"bmp", true, false, true, "image/png"},
      {"txt", false, false, false, "image/png"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(is_image_extension(row.extension, ImageUse::Viewable), row.viewable) << row.extension;
    EXPECT_EQ(is_image_extension(row.extension, ImageUse::Listed), row.listed) << row.extension;
    EXPECT_EQ(is_image_extension(row.extension, ImageUse::Savable), row.savable) << row.extension;
    EXPECT_EQ(media_type_for(row.extension), row.media_type) << row.extension;
  }
}

// Inputs of one, two and three bytes cover both paddings and none. The bytes FF FE would encode
// wrongly if a signed char were widened with its sign.
TEST(ImageFiles, Base64Vectors) {
  const std::pair<std::string, std::string> rows[] = {{"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
                                                      {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xff\xfe", "//4="}};
  for (const auto& [in, out] : rows) EXPECT_EQ(to_base64(in), out);
}

// The extension is judged on the resolved path: a.png links to notes.txt and is refused under the
// target's name, so a link cannot pass a text file off as an image.
TEST_F(ImageCommands, ReadImageBase64ChecksNameAndLinkTarget) {
  tmp.write("a/icon.PNG", "png-bytes");
  tmp.write("a/old.bmp", "bmp");
  // The only dot is in the folder's name. Cutting the whole path at its last dot would give
  // "v2/file" as the extension, while the file has none.
  tmp.write("dir.v2/file", "x");
  tmp.write("notes.txt", "secret");
  std::filesystem::create_symlink(tmp.path() / "notes.txt", tmp.path() / "a.png");

  // An upper-case extension counts too, and the content is encoded without being decoded:
  // "png-bytes" is no PNG at all.
  EXPECT_EQ(path_of(call("read_image_base64", {{"path", (tmp.path() / "a/icon.PNG").string()}})),
            "data:image/png;base64," + to_base64("png-bytes"));
  EXPECT_EQ(path_of(call("read_image_base64", {{"path", (tmp.path() / "a/old.bmp").string()}})),
            "data:image/png;base64," + to_base64("bmp"));

  const auto no_extension = (tmp.path() / "dir.v2/file").string();
  EXPECT_EQ(call("read_image_base64", {{"path", no_extension}}).error(),
            "Config error: Not an image file: " + no_extension);
  EXPECT_EQ(call("read_image_base64", {{"path", (tmp.path() / "a.png").string()}}).error(),
            "Config error: Not an image file: " + std::filesystem::canonical(tmp.path() / "notes.txt").string());
  // rfind with position 0 looks at the start only, so a result of 0 means that the error begins
  // with this text.
  EXPECT_EQ(call("read_image_base64", {{"path", (tmp.path() / "missing.png").string()}})
                .error()
                .rfind("Config error: Failed to resolve image path: No such file", 0),
            0u);
}

// An image name on a pipe is not waited on; a huge image is not read whole, for the page, a copy
// or the clipboard.
TEST_F(ImageCommands, APipeOrAnImageLargerThanTheBoundIsRefusedUnread) {
  const auto pipe = tmp.path() / "pipe.png";
  // Nobody opens the other end of this pipe, so an ordinary blocking open for reading would hang
  // the test here.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const auto huge = tmp.write("huge.png", "png");
  // One byte above the limit, which the error text gives as 67108864 (64 * 1024 * 1024).
  std::filesystem::resize_file(huge, kImageFileLimit + 1);  // sparse, so cheap
  const std::pair<std::filesystem::path, std::string> rows[] = {
      {pipe, "Invalid input: not a regular file"},
      {huge, "Invalid input: larger than 67108864 bytes"},
  };
  // Both paths go through all three commands, which must refuse them with the same words.
  for (const auto& [path, error] : rows) {
    EXPECT_EQ(call("read_image_base64", {{"path", path.string()}}).error(), error) << path;
    EXPECT_EQ(call("copy_file_to_temp", {{"sourcePath", path.string()}}).error(), error) << path;
    EXPECT_EQ(call("copy_image_to_clipboard", {{"path", path.string()}}).error(), error) << path;
  }
}

TEST_F(ImageCommands, ListProjectImagesWalksThreeLevelsAndSkipsHiddenAndVendored) {
  // Roughly one file per rule: deep.jpg lies three folders down and is found, too-deep.png lies
  // four down and is not. old.bmp is an image, but not of a kind that is listed.
  for (const char* file : {"logo.png", "assets/a.SVG", "l1/l2/l3/deep.jpg", "l1/l2/l3/l4/too-deep.png", ".hidden/x.png",
                           ".dot.png", "node_modules/p.png", "target/t.png", "vendor/v.png", "old.bmp", "doc.txt"}) {
    tmp.write(file, "x");
  }
  // Paths come back relative to the folder and in sorted order, and the comparison depends on that
  // order.
  EXPECT_EQ(Json::parse(*call("list_project_images", {{"dir", tmp.path().string()}})),
            Json({"assets/a.SVG", "l1/l2/l3/deep.jpg", "logo.png"}));
  // A file in place of the folder, or a folder that does not exist, gives an empty list and no
  // error.
  EXPECT_EQ(*call("list_project_images", {{"dir", (tmp.path() / "logo.png").string()}}), "[]");
  EXPECT_EQ(*call("list_project_images", {{"dir", (tmp.path() / "missing").string()}}), "[]");
}

TEST_F(ImageCommands, CopyFileToTempKeepsTheExtensionAndNeverCollides) {
  const auto upper = tmp.write("src/Shot.JPG", "jpeg");
  const auto bare = tmp.write("src/README", "text");
  // The same source is copied twice, so a target name derived from the source name alone would
  // collide.
  const auto first = path_of(call("copy_file_to_temp", {{"sourcePath", upper.string()}}));
  const auto second = path_of(call("copy_file_to_temp", {{"sourcePath", upper.string()}}));
  EXPECT_TRUE(first.ends_with(".JPG"));
  EXPECT_NE(first, second);
  EXPECT_EQ(*read_whole_file(first), "jpeg");
  EXPECT_EQ(*read_whole_file(second), "jpeg");
  // A source without an extension gets .png.
  EXPECT_TRUE(path_of(call("copy_file_to_temp", {{"sourcePath", bare.string()}})).ends_with(".png"));
  EXPECT_EQ(std::filesystem::path(first).parent_path(), own_temp_folder("marplune-drops"));
  // Mode 0600: the temporary folder may be shared, so nobody but the owner may read the copy.
  EXPECT_EQ(std::filesystem::status(first).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(call("copy_file_to_temp", {{"sourcePath", (tmp.path() / "gone").string()}}).error().rfind("IO error: ", 0),
            0u);
}

// Another local user who creates the folder first (or a link in its place) must not receive our
// files, and must not be able to take the folder's name from us for good either.
TEST_F(ImageCommands, HostilePreCreatedTempFolderIsRefused) {
  const auto clipboard_folder = own_temp_folder("marplune-clipboard");
  std::filesystem::create_directory(clipboard_folder);
  // The name is right but the mode lets everyone in, so others could read or swap the files; the
  // command has to answer with an error.
  std::filesystem::permissions(clipboard_folder, std::filesystem::perms::all);
  EXPECT_EQ(
      call("save_clipboard_image", {{"data", Json::array({1})}, {"extension", "png"}}).error().rfind("IO error: ", 0),
      0u);

  std::filesystem::create_directory(tmp.path() / "elsewhere");
  // Following this link would put the copy into "elsewhere", which is why that folder is checked
  // for being empty afterwards.
  std::filesystem::create_directory_symlink(tmp.path() / "elsewhere", own_temp_folder("marplune-drops"));
  const auto source = tmp.write("s.png", "x");
  EXPECT_FALSE(call("copy_file_to_temp", {{"sourcePath", source.string()}}));
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path() / "elsewhere"));

  // Names without a user id belong to nobody in particular and stand in nobody's way.
  std::filesystem::create_directory(tmp.path() / "marplune-drops");
  std::filesystem::permissions(tmp.path() / "marplune-drops", std::filesystem::perms::all);
  // Removes the link and not its target, so the command can now create a real folder under that
  // name.
  std::filesystem::remove(own_temp_folder("marplune-drops"));
  EXPECT_TRUE(call("copy_file_to_temp", {{"sourcePath", source.string()}}));
}

TEST_F(ImageCommands, TheUsersOwnRuntimeFolderIsPreferred) {
  TempDir runtime_dir;
  // The folder has to be closed to others to be accepted; the loop below shows that one open to
  // everyone is passed over.
  std::filesystem::permissions(runtime_dir.path(), std::filesystem::perms::owner_all);
  const auto source = tmp.write("s.png", "x");
  {
    ScopedEnv private_runtime("XDG_RUNTIME_DIR", runtime_dir.path().string());
    const auto copy = path_of(call("copy_file_to_temp", {{"sourcePath", source.string()}}));
    // No user id is added here, since a runtime folder belongs to a single user already.
    EXPECT_EQ(std::filesystem::path(copy).parent_path(), runtime_dir.path() / "marplune-drops");
  }
  // A runtime folder others may write to, or a relative one, is passed over.
  for (const std::string& unusable : {tmp.path().string() + "/shared", std::string("relative")}) {
    // Runs in both rounds; create_directories accepts a folder that exists, so the second round
    // changes nothing.
    std::filesystem::create_directories(tmp.path() / "shared");
    std::filesystem::permissions(tmp.path() / "shared", std::filesystem::perms::all);
    ScopedEnv other_runtime("XDG_RUNTIME_DIR", unusable);
    const auto saved = path_of(call("save_clipboard_image", {{"data", Json::array({1})}, {"extension", "png"}}));
    EXPECT_EQ(std::filesystem::path(saved).parent_path(), own_temp_folder("marplune-clipboard")) << unusable;
  }
}

// The extension is matched without regard to case and written in lower case, so "PNG" gives
// ".png", whereas copy_file_to_temp keeps ".JPG". A refusal quotes the extension as it was given.
TEST_F(ImageCommands, SaveClipboardImageExtensionTable) {
  const struct {
    std::string extension;
    std::string suffix_or_error;
  } rows[] = {
      {"PNG", ".png"},
      {"jpeg", ".jpeg"},
      {"Gif", ".gif"},
      {"bmp", ".bmp"},
      {"svg", "Invalid input: Unsupported image extension: svg"},
      {"ICO", "Invalid input: Unsupported image extension: ICO"},
  };
  for (const auto& row : rows) {
    auto reply = call("save_clipboard_image", {{"data", {137, 80}}, {"extension", row.extension}});
    if (row.suffix_or_error.starts_with(".")) {
      // Has to be an ASSERT, because path_of below dereferences the reply. The message is
      // evaluated on failure only, so error() is not asked of a successful reply.
      ASSERT_TRUE(reply) << row.extension << reply.error();
      const auto path = path_of(reply);
      EXPECT_TRUE(path.ends_with(row.suffix_or_error)) << path;
      // 137 and 80 are 0x89 and 'P': the bytes are stored as they came, although two bytes make no
      // valid image.
      EXPECT_EQ(*read_whole_file(path), "\x89P");
    } else {
      EXPECT_EQ(reply.error(), row.suffix_or_error);
    }
  }
}

TEST_F(ImageCommands, ClipboardImageRoundTripsThroughPng) {
  // An empty clipboard is answered with an empty JSON string and not with an error.
  EXPECT_EQ(*call("read_clipboard_image", Json::object()), "\"\"");
  // Eight different bytes with low alpha values (4 and 8), so a swapped channel or colours
  // multiplied by alpha would not survive the comparison.
  clipboard->image = RgbaImage{2, 1, {1, 2, 3, 4, 5, 6, 7, 8}};
  const auto path = path_of(call("read_clipboard_image", Json::object()));
  EXPECT_TRUE(path.ends_with(".png"));
  EXPECT_EQ(*decode_png(*read_whole_file(path)), *clipboard->image);

  // Cleared so that the comparison below can pass only if the command put the image back.
  clipboard->image.reset();
  ASSERT_TRUE(call("copy_image_to_clipboard", {{"path", path}}));
  EXPECT_EQ(*clipboard->image, (RgbaImage{2, 1, {1, 2, 3, 4, 5, 6, 7, 8}}));
}

TEST_F(ImageCommands, EveryPngColourTypeReachesTheClipboardAsRgba) {
  // The clipboard must get four bytes per pixel whatever the file holds: 2 x 1 x 4 = 8.
  // Unconverted pixels would give 2 bytes for grey, 6 for rgb and 16 for 16-bit RGBA.
  const struct {
    std::uint32_t format;
    const char* name;
  } rows[] = {
      {PNG_FORMAT_GRAY, "grey"},
      {PNG_FORMAT_GA, "grey+alpha"},
      {PNG_FORMAT_RGB, "rgb"},
      {PNG_FORMAT_RGBA_COLORMAP, "palette"},
      {PNG_FORMAT_LINEAR_RGB_ALPHA, "16-bit"},
  };
  for (const auto& row : rows) {
    const auto file = tmp.write(std::string(row.name) + ".png", png_in_format(row.format));
    // Otherwise the image of the row before could satisfy the checks of this one.
    clipboard->image.reset();
    ASSERT_TRUE(call("copy_image_to_clipboard", {{"path", file.string()}})) << row.name;
    ASSERT_TRUE(clipboard->image) << row.name;
    EXPECT_EQ(clipboard->image->width, 2u);
    EXPECT_EQ(clipboard->image->pixels.size(), 8u) << row.name;
  }
}

TEST_F(ImageCommands, ClipboardFailuresUseTheirTexts) {
  // The name passes as an image, so the call gets as far as decoding and fails there: the way to
  // the clipboard reads PNG alone.
  const auto jpeg = tmp.write("photo.jpg", "\xFF\xD8\xFF\xE0\x00\x10JFIF");
  EXPECT_EQ(
      call("copy_image_to_clipboard", {{"path", jpeg.string()}}).error().rfind("PTY error: PNG decode error: ", 0), 0u);
  const auto png = tmp.write("ok.png", png_in_format(PNG_FORMAT_RGBA));
  // The image itself decodes, which leaves the setter as the one step that can fail; its text
  // follows a fixed prefix.
  clipboard->set_failure = "held by another program";
  EXPECT_EQ(call("copy_image_to_clipboard", {{"path", png.string()}}).error(),
            "PTY error: Clipboard set error: held by another program");
  // A missing file is an IO error here, while read_image_base64 reports it as a Config error.
  EXPECT_EQ(
      call("copy_image_to_clipboard", {{"path", (tmp.path() / "no.png").string()}}).error().rfind("IO error: ", 0), 0u);
}

TEST_F(ImageCommands, ClipboardTextIsEmptyWhenThereIsNone) {
  EXPECT_EQ(*call("read_clipboard_text", Json::object()), "\"\"");
  clipboard->text = "hello";
  EXPECT_EQ(*call("read_clipboard_text", Json::object()), "\"hello\"");
}

// PRIMARY is its own selection: writing it leaves the clipboard alone, and line breaks survive.
TEST_F(ImageCommands, PrimarySelectionIsWrittenAndReadApartFromTheClipboard) {
  EXPECT_EQ(*call("read_primary_selection", Json::object()), "\"\"");
  // Gives the clipboard a known value, so a write that reached the wrong selection would be
  // noticed.
  clipboard->text = "clipboard";
  ASSERT_TRUE(call("write_primary_selection", {{"text", "one\ntwo\nthree"}}));
  EXPECT_EQ(clipboard->primary, "one\ntwo\nthree");
  EXPECT_EQ(clipboard->text, "clipboard");
  // The stored text has real line breaks; the reply is JSON and shows them escaped.
  EXPECT_EQ(*call("read_primary_selection", Json::object()), "\"one\\ntwo\\nthree\"");
  EXPECT_EQ(*call("read_clipboard_text", Json::object()), "\"clipboard\"");

  // Both setters fail with this text, and the primary selection reports it under the same prefix
  // as an image copy.
  clipboard->set_failure = "held by another program";
  EXPECT_EQ(call("write_primary_selection", {{"text", "x"}}).error(),
            "PTY error: Clipboard set error: held by another program");
  EXPECT_FALSE(call("write_primary_selection", Json::object()));
}

}  // namespace
}  // namespace marplune::commands
