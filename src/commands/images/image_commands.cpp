/*
 * Answers the page's requests for images, clipboard content and temporary files by joining the
 * file, codec and folder helpers. Work that produces a file obtains its private folder first, then
 * hands the bytes to write_new_file and replies with the new path. Copying to the clipboard runs
 * the other way, from a file through decode_png to set_image. No state is kept here between calls:
 * the clipboard comes from the command context and may be null. register_image_commands ties the
 * names to handlers that unpack the arguments and build the reply.
 */
#include "commands/images/image_commands.hpp"

#include <chrono>

#include "commands/images/clipboard.hpp"
#include "commands/images/image_files.hpp"
#include "commands/images/png_codec.hpp"
#include "commands/images/temp_files.hpp"
#include "common/file_io.hpp"
#include "common/owned_file_read.hpp"

namespace marplune::commands {
namespace {

constexpr std::string_view kDropsFolder = "marplune-drops";
constexpr std::string_view kClipboardFolder = "marplune-clipboard";

// Time since the Unix epoch; a clock set before 1970 counts as 0.
std::chrono::nanoseconds since_epoch() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::max(std::chrono::duration_cast<std::chrono::nanoseconds>(now), std::chrono::nanoseconds(0));
}

// Shared last step of the commands that write a file. The path passes through lossy_utf8 because a
// JSON string must be valid UTF-8, while a file path may hold other bytes.
CommandReply path_reply(const Result<std::filesystem::path>& path) {
  if (!path) return reply_error(path.error());
  return reply_json(Json(lossy_utf8(path->string())));
}

// The copy keeps the source's extension with its case, so "shot.JPG" becomes something like
// "drop-1700000000000.JPG"; a name without an extension gets "png".
CommandReply copy_file_to_temp(const std::string& source) {
  const auto extension = file_name_extension(source).value_or("png");
  auto folder = private_temp_folder(kDropsFolder);
  if (!folder) return reply_error(folder.error());
  // The whole source is read before the new file is created, so a source that is missing or over
  // the limit leaves no empty drop behind.
  auto content = read_owned_file(source, kImageFileLimit);
  if (!content) return reply_error(content.error());
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch()).count();
  // Two drops in the same millisecond share a stem; write_new_file then adds "-1" to the second
  // instead of replacing the first.
  return path_reply(write_new_file(*folder, "drop-" + std::to_string(millis), extension, *content));
}

CommandReply read_clipboard_image(Clipboard* clipboard) {
  // A missing clipboard is treated like one without an image: the reply is an empty string, not an
  // error, so the caller must test for "" before using it as a path.
  auto image = clipboard ? clipboard->read_image() : std::nullopt;
  if (!image) return reply_json(Json(""));
  auto folder = private_temp_folder(kClipboardFolder);
  if (!folder) return reply_error(folder.error());
  auto png = encode_png(*image);
  if (!png) return reply_error(png.error());
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch()).count();
  return path_reply(write_new_file(*folder, "clipboard-" + std::to_string(seconds), "png", *png));
}

CommandReply save_clipboard_image(const std::vector<std::uint8_t>& data, const std::string& extension) {
  const auto lower = ascii_lower(extension);
  // Besides choosing formats, this exact match keeps a "/" out of the file name built below. "PNG"
  // passes as "png", while "svg" is refused because it is viewable but not savable.
  if (!is_image_extension(lower, ImageUse::Savable)) {
    return reply_error(AppError::invalid_input("Unsupported image extension: " + extension));
  }
  auto folder = private_temp_folder(kClipboardFolder);
  if (!folder) return reply_error(folder.error());
  const auto now = since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now);
  // What is left after the whole seconds: 1700000000 s and 5 ns give the stem
  // "clipboard-1700000000-5". The part is not padded with zeros, so names do not sort by time.
  const auto nanos = (now - seconds).count();
  const std::string stem = "clipboard-" + std::to_string(seconds.count()) + "-" + std::to_string(nanos);
  return path_reply(
      write_new_file(*folder, stem, lower, std::string_view(reinterpret_cast<const char*>(data.data()), data.size())));
}

CommandReply copy_image_to_clipboard(Clipboard* clipboard, const std::string& path) {
  auto bytes = read_owned_file(path, kImageFileLimit);
  if (!bytes) return reply_error(bytes.error());
  // Decoding comes before the clipboard check, so a file that is no PNG is reported as such even
  // when there is no clipboard. A JPEG fails here too.
  auto image = decode_png(*bytes);
  if (!image) return reply_error(image.error());
  if (!clipboard) return reply_error(AppError::pty("Clipboard set error: no clipboard"));
  if (auto set = clipboard->set_image(*image); !set) {
    return reply_error(AppError::pty("Clipboard set error: " + set.error()));
  }
  return reply_null();
}

CommandReply write_primary_selection(Clipboard* clipboard, const std::string& text) {
  if (!clipboard) return reply_error(AppError::pty("Clipboard set error: no clipboard"));
  if (auto set = clipboard->set_primary_text(text); !set) {
    return reply_error(AppError::pty("Clipboard set error: " + set.error()));
  }
  return reply_null();
}

}  // namespace

// Handlers keep two kinds of failure apart: a bad argument is returned as std::unexpected, while a
// command that ran and failed answers through reply_error. Keep that split when adding a command.
void register_image_commands(CommandTable& table) {
  table.add("copy_file_to_temp", {"sourcePath"}, [](const CommandArgs& args, CommandContext&) -> CommandReply {
    auto source = args.text("sourcePath");
    if (!source) return std::unexpected(source.error());
    return copy_file_to_temp(*source);
  });
  table.add("read_image_base64", {"path"}, [](const CommandArgs& args, CommandContext&) -> CommandReply {
    auto path = args.text("path");
    if (!path) return std::unexpected(path.error());
    auto url = read_image_base64(*path);
    if (!url) return reply_error(url.error());
    return reply_json(Json(*url));
  });
  table.add("list_project_images", {"dir"}, [](const CommandArgs& args, CommandContext&) -> CommandReply {
    auto dir = args.text("dir");
    if (!dir) return std::unexpected(dir.error());
    return reply_json(Json(list_project_images(*dir)));
  });
  table.add("read_clipboard_text", {}, [](const CommandArgs&, CommandContext& context) -> CommandReply {
    // No clipboard, an unreadable one and one without text become the same empty string in the
    // reply.
    auto text = context.clipboard ? context.clipboard->read_text() : std::nullopt;
    return reply_json(Json(text.value_or("")));
  });
  table.add("read_primary_selection", {}, [](const CommandArgs&, CommandContext& context) -> CommandReply {
    auto text = context.clipboard ? context.clipboard->read_primary_text() : std::nullopt;
    return reply_json(Json(text.value_or("")));
  });
  table.add("write_primary_selection", {"text"}, [](const CommandArgs& args, CommandContext& context) -> CommandReply {
    auto text = args.text("text");
    if (!text) return std::unexpected(text.error());
    return write_primary_selection(context.clipboard.get(), *text);
  });
  table.add("read_clipboard_image", {}, [](const CommandArgs&, CommandContext& context) -> CommandReply {
    return read_clipboard_image(context.clipboard.get());
  });
  table.add("save_clipboard_image", {"data", "extension"},
            [](const CommandArgs& args, CommandContext&) -> CommandReply {
              auto data = args.bytes("data");
              if (!data) return std::unexpected(data.error());
              auto extension = args.text("extension");
              if (!extension) return std::unexpected(extension.error());
              return save_clipboard_image(*data, *extension);
            });
  table.add("copy_image_to_clipboard", {"path"}, [](const CommandArgs& args, CommandContext& context) -> CommandReply {
    auto path = args.text("path");
    if (!path) return std::unexpected(path.error());
    return copy_image_to_clipboard(context.clipboard.get(), *path);
  });
}

}  // namespace marplune::commands
