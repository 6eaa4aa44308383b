/*
 * Sends notifications through libnotify, whose set-up belongs to the whole process, so each entry
 * point asks whether it is initialised before initialising it.
 */
#include "desktop/notifier.hpp"

#include <libnotify/notify.h>

namespace marplune::desktop {

LibnotifyNotifier::~LibnotifyNotifier() {
  if (notify_is_initted()) notify_uninit();
}

bool LibnotifyNotifier::available() {
  // A negative answer is kept too, so a service that starts later goes unnoticed here.
  if (!available_) {
    bool ready = notify_is_initted() || notify_init(app_name_.c_str());
    GList* caps = ready ? notify_get_server_caps() : nullptr;
    // Initialising alone does not prove that a service answers; a non-empty capability list does.
    available_ = caps != nullptr;
    g_list_free_full(caps, g_free);
  }
  return *available_;
}

std::expected<void, std::string> LibnotifyNotifier::show(const std::string& title, const std::string& body) {
  if (!notify_is_initted() && !notify_init(app_name_.c_str())) return std::unexpected("notifications unavailable");
  NotifyNotification* notification = notify_notification_new(title.c_str(), body.c_str(), nullptr);
  GError* error = nullptr;
  const bool shown = notify_notification_show(notification, &error);
  g_object_unref(notification);
  if (shown) return {};
  // Copied before the GError that owns the message is freed.
  std::string reason = error ? error->message : "notification not shown";
  if (error) g_error_free(error);
  return std::unexpected(reason);
}

}  // namespace marplune::desktop
