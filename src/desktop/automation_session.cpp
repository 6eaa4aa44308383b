/*
 * Two chained WebKit signals carry the work. The context's automation-started handler fills in the
 * session's application info, then connects that session's create-web-view handler, passing the
 * same borrowed target pointer along as user data.
 */
#include "desktop/automation_session.hpp"

namespace marplune::desktop {
namespace {

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer target) {
  // Read through the reference when the driver asks, so it sees the view as it is then, not as it
  // was at connection time.
  return static_cast<const AutomationTarget*>(target)->web_view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  const auto* target = static_cast<const AutomationTarget*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, target->package.short_name.c_str());
  const SemanticVersion& version = target->package.version;
  webkit_application_info_set_version(info, version.major, version.minor, version.patch);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(&on_create_web_view), data);
}

}  // namespace

void allow_automation(WebKitWebContext* context, const AutomationTarget& target) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  // The signal's user data cannot carry const; both handlers cast it back to a const target.
  g_signal_connect(context, "automation-started", G_CALLBACK(&on_automation_started),
                   const_cast<AutomationTarget*>(&target));
}

}  // namespace marplune::desktop
