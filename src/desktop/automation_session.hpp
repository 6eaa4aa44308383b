// The window's side of WebKitWebDriver: lets the driver start an automation session in the web
// context, names the program to it, and hands it the window's one web view instead of a new one.
#pragma once

#include <webkit2/webkit2.h>

#include "desktop/app_context.hpp"

namespace marplune::desktop {

// What a session is told and given; both are the window's own and outlive its web context.
struct AutomationTarget {
  const PackageInfo& package;
  // The window's view, null once the window is gone.
  WebKitWebView* const& web_view;
};

// Before the web view is made. `target` must outlive `context`.
void allow_automation(WebKitWebContext* context, const AutomationTarget& target);

}  // namespace marplune::desktop
