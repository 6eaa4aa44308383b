/*
 * Asks a running file manager over the session bus to select the file, and launches xdg-open when
 * that call fails or when the path is a folder. The D-Bus helper reports only success or failure,
 * so its error text is dropped and the caller sees just the launcher's result.
 */
#include "platform/file_manager.hpp"

#include <gio/gio.h>

#include <memory>

#include "platform/process_runner.hpp"

namespace marplune::platform {
namespace {

// A file manager that does not answer within this long is treated as absent.
constexpr int kShowItemsTimeoutMs = 3000;

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

bool show_items_over_dbus(const std::filesystem::path& file) {
  GError* error = nullptr;
  std::unique_ptr<GDBusConnection, GObjectUnref> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  if (!bus) {
    g_clear_error(&error);
    return false;
  }
  gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
  if (uri == nullptr) return false;
  const gchar* uris[] = {uri, nullptr};
  // Without auto-start the call fails when no file manager owns the name, which sends the caller
  // on to xdg-open.
  GVariant* reply =
      g_dbus_connection_call_sync(bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                  "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""),
                                  nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, kShowItemsTimeoutMs, nullptr, &error);
  g_free(uri);
  if (reply == nullptr) {
    g_clear_error(&error);
    return false;
  }
  g_variant_unref(reply);
  return true;
}

}  // namespace

std::expected<void, std::string> show_in_file_manager(const std::filesystem::path& path) {
  std::error_code error;
  // With the error code passed, a path that cannot be examined counts as no folder instead of
  // throwing.
  const bool folder = std::filesystem::is_directory(path, error);
  if (!folder && show_items_over_dbus(path)) return {};
  return spawn_detached({"xdg-open", (folder ? path : path.parent_path()).string()});
}

}  // namespace marplune::platform
