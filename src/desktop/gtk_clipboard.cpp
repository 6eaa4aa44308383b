/*
 * Moves text and images between GTK's clipboards and plain C++ values. Text reads of the clipboard
 * and of the PRIMARY selection share one helper. Images cross as tightly packed rows of four bytes
 * per pixel, alpha last, so reading adds a missing alpha channel and drops row padding, and
 * writing refuses a buffer of any other length.
 */
#include "desktop/gtk_clipboard.hpp"

namespace marplune::desktop {
namespace {

std::optional<std::string> wait_for_clipboard_text(GtkClipboard* clipboard) {
  gchar* text = gtk_clipboard_wait_for_text(clipboard);
  // Only null means no text; an empty string still comes back as a value.
  if (!text) return std::nullopt;
  std::string out = text;
  g_free(text);
  return out;
}

GtkClipboard* primary_selection_of(GdkDisplay* display) {
  return gtk_clipboard_get_for_display(display, GDK_SELECTION_PRIMARY);
}

}  // namespace

std::optional<std::string> read_clipboard_text() {
  return wait_for_clipboard_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
}

std::optional<std::string> read_primary_selection_text(GdkDisplay* display) {
  return wait_for_clipboard_text(primary_selection_of(display));
}

void write_primary_selection_text(GdkDisplay* display, const std::string& text) {
  gtk_clipboard_set_text(primary_selection_of(display), text.data(), static_cast<gint>(text.size()));
}

std::optional<ClipboardImage> read_clipboard_image() {
  GdkPixbuf* loaded = gtk_clipboard_wait_for_image(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  if (!loaded) return std::nullopt;
  // Either branch yields a reference of its own, so dropping `loaded` next leaves exactly one to
  // release at the end. Added alpha is fully opaque.
  GdkPixbuf* pixbuf =
      gdk_pixbuf_get_has_alpha(loaded) ? g_object_ref(loaded) : gdk_pixbuf_add_alpha(loaded, FALSE, 0, 0, 0);
  g_object_unref(loaded);
  ClipboardImage image{.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(pixbuf)),
                       .height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(pixbuf)),
                       .pixels = {}};
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  for (std::uint32_t row = 0; row < image.height; ++row) {
    // Rows may be padded: at width 3 only 12 bytes are pixels even if the stride is 16, so each
    // row is copied alone.
    image.pixels.insert(image.pixels.end(), pixels + row * stride, pixels + row * stride + image.width * 4);
  }
  g_object_unref(pixbuf);
  return image;
}

std::expected<void, std::string> write_clipboard_image(const ClipboardImage& image) {
  // The pixbuf reads width * 4 bytes for each row, so a 2 by 3 image must bring exactly 24 bytes.
  if (image.width == 0 || image.height == 0 || image.pixels.size() != std::size_t{image.width} * image.height * 4) {
    return std::unexpected("the image has no pixels");
  }
  GBytes* bytes = g_bytes_new(image.pixels.data(), image.pixels.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                                static_cast<int>(image.height), static_cast<int>(image.width * 4));
  // The pixbuf holds its own reference to the bytes, which are a copy of the caller's pixels.
  g_bytes_unref(bytes);
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_image(clipboard, pixbuf);
  g_object_unref(pixbuf);
  // Hand the image to a clipboard manager where one runs, so it survives this program's exit.
  gtk_clipboard_set_can_store(clipboard, nullptr, 0);
  return {};
}

}  // namespace marplune::desktop
