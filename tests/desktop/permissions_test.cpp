/*
 * Checks what a page may ask for. Plugin calls are held against the permissions of the built app
 * context by command, by window label and by whether the call comes from the app's own page; a
 * refusal comes back as text, and an allowed call gives none. The globs that match window labels
 * and the filter on addresses to open are tested on their own.
 */
#include "desktop/permissions.hpp"

#include <gtest/gtest.h>

#include "desktop/app_context.hpp"
#include "desktop/plugins.hpp"

namespace marplune::desktop {
namespace {

TEST(PermissionGate, TheMainPageHoldsOnlyItsGrants) {
  const AppContext context = build_app_context(embedded_frontend_assets());
  const CallOrigin page{true, "main"};
  struct Case {
    const char* command;
    CallOrigin origin;
    bool allowed;
  };
  // Grants are held per command, not per plugin: set_title is allowed while close, of the same
  // plugin, is not, and shell open is allowed while shell execute is not.
  const Case cases[] = {
      {"plugin:window|set_title", page, true},
      {"plugin:window|internal_toggle_maximize", page, true},
      {"plugin:dialog|message", page, true},
      {"plugin:event|listen", page, true},
      {"plugin:shell|open", page, true},
      {"plugin:window|maximize", page, false},
      {"plugin:window|close", page, false},
      {"plugin:window|set_size", page, false},
      {"plugin:shell|execute", page, false},
      {"plugin:shell|kill", page, false},
      {"plugin:window|set_title", {true, "settings"}, false},  // another window holds nothing
      {"plugin:window|set_title", {false, "main"}, false},     // neither does a foreign page
  };
  for (const Case& each : cases) {
    const auto refusal = check_plugin_call(context.permissions, each.command, each.origin);
    if (each.allowed) {
      EXPECT_FALSE(refusal) << each.command;
    } else {
      EXPECT_EQ(refusal, "Command " + std::string(each.command) + " not allowed by ACL") << each.command;
    }
  }
}

TEST(PermissionGate, WindowPatternsAreGlobs) {
  EXPECT_TRUE(window_pattern_matches("main", "main"));
  // A pattern without a star must cover the whole label, or a grant for main would also reach
  // main2.
  EXPECT_FALSE(window_pattern_matches("main", "main2"));
  EXPECT_TRUE(window_pattern_matches("*", "anything"));
  EXPECT_TRUE(window_pattern_matches("pane-*", "pane-3"));
  EXPECT_FALSE(window_pattern_matches("pane-*", "main"));
}

TEST(ShellOpen, OnlyMailTelAndWebAddressesOpen) {
  // The scheme decides, so local paths, file and script addresses are refused. A web scheme with
  // nothing after it is refused as well.
  const std::pair<const char*, bool> cases[] = {
      {"https://example.com/x", true},
      {"http://localhost:3000", true},
      {"mailto:someone@example.com", true},
      {"tel:123456", true},
      {"file:///etc/passwd", false},
      {"/home/user", false},
      {"https://", false},
      {"javascript:alert(1)", false},
      {"ftp://host/file", false},
  };
  for (const auto& [target, allowed] : cases) EXPECT_EQ(shell_open_allowed(target), allowed) << target;
}

}  // namespace
}  // namespace marplune::desktop
