/*
 * Tests which plugin commands a window may call and which URL schemes may be opened. check_grant
 * gives one of three verdicts: a name without the "plugin:" prefix is not its concern, and a
 * prefixed one is allowed or refused by the grant list and the calling context. The scheme check
 * is separate and takes the bare scheme name.
 */
#include "config/grant.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vexo::config {
namespace {

const GrantContext kPage{"main", true};

TEST(Grant, AllowsExactlyTheGrantedCommandsForTheMainWindow) {
  // Adding or removing a grant fails here until this count is changed with it.
  EXPECT_EQ(granted_commands().size(), 125u);
  for (auto command : granted_commands()) {
    // The list holds names without the prefix, so it is put back before the check.
    EXPECT_EQ(check_grant("plugin:" + std::string(command), kPage), GrantVerdict::allowed)
        << command;
  }
}

TEST(Grant, RefusesWhatThePageMayNotDo) {
  // Matching is exact, so a trailing space or a doubled bar is enough to refuse. A bare "plugin:"
  // is refused too and not passed on, since the prefix alone makes it a plugin call.
  const char* refused[] = {
      "plugin:os|hostname",
      "plugin:process|exit",
      "plugin:app|exit",
      "plugin:app|app_hide",
      "plugin:app|default_window_icon",
      "plugin:deep-link|register",
      "plugin:deep-link|unregister",
      "plugin:deep-link|is_registered",
      "plugin:opener|open_path",
      "plugin:webview|create_webview",
      "plugin:webview|print",
      "plugin:window|close",
      "plugin:window|create",
      "plugin:window|set_size",
      "plugin:window|set_title",
      "plugin:window|toggle_maximize",
      "plugin:window|minimize",
      "plugin:window|start_resize_dragging",
      // Spelling counts: case, spaces, a second bar, an unknown family, no command at all.
      "plugin:Window|title",
      "plugin:window|title ",
      "plugin:window||title",
      "plugin:window|title|x",
      "plugin:nosuch|name",
      "plugin:window",
      "plugin:",
      "plugin:|",
  };
  for (const char* command : refused)
    EXPECT_EQ(check_grant(command, kPage), GrantVerdict::refused) << command;
}

TEST(Grant, GrantsNothingToAnotherWindowOrOrigin) {
  // Each context differs from kPage in one member. "mainx" shows that the window name is compared
  // whole, not by its beginning.
  EXPECT_EQ(check_grant("plugin:app|name", {"other", true}), GrantVerdict::refused);
  EXPECT_EQ(check_grant("plugin:app|name", {"main", false}), GrantVerdict::refused);
  EXPECT_EQ(check_grant("plugin:app|name", {"mainx", true}), GrantVerdict::refused);
}

TEST(Grant, LeavesTheApplicationsOwnCommandsToTheDispatcher) {
  // The prefix is case-sensitive and includes the colon, so "Plugin:app|name" and "plugin" fall
  // outside it. The context used here would be refused any plugin command, which shows that the
  // prefix is judged before the context.
  for (const char* name : {"net_fetch", "ws_send", "x", "", "Plugin:app|name", "plugin"})
    EXPECT_EQ(check_grant(name, {"other", false}), GrantVerdict::not_a_plugin) << name;
}

TEST(Grant, RefusalText) {
  EXPECT_EQ(not_allowed_by_acl("plugin:os|hostname"),
            "Command plugin:os|hostname not allowed by ACL");
}

TEST(OpenerScope, AllowsMailTelephoneAndWebSchemesOnly) {
  for (const char* scheme : {"mailto", "tel", "http", "https"})
    EXPECT_TRUE(opener_scope_allows_scheme(scheme)) << scheme;
  // "httpx" makes sure that a scheme merely beginning with an allowed one is refused.
  for (const char* scheme : {"file", "javascript", "data", "smb", "ftp", "zurodere", "", "httpx"})
    EXPECT_FALSE(opener_scope_allows_scheme(scheme)) << scheme;
}

}  // namespace
}  // namespace vexo::config
