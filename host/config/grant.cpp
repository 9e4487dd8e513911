/*
 * Decides whether a caller may run a prefixed shell command, by exact lookup in one fixed table of
 * "family|command" names. A request passes the prefix test, then the window and origin test, then
 * the search, and the first test it fails settles the verdict. The table is constant and its order
 * is checked once at run time, so calls share no changing state. The refusal text and the opener's
 * scheme test are separate helpers that check_grant does not call.
 */
#include "config/grant.hpp"

#include <algorithm>
#include <array>

namespace vexo::config {

namespace {

// Sorted, so a lookup is a binary search.
constexpr auto kGranted = std::to_array<std::string_view>({
    "app|app_shell_version",
    "app|bundle_type",
    "app|identifier",
    "app|name",
    "app|register_listener",
    "app|remove_listener",
    "app|supports_multiple_windows",
    "app|version",
    "deep-link|get_current",
    "event|emit",
    "event|emit_to",
    "event|listen",
    "event|unlisten",
    "image|from_bytes",
    "image|from_path",
    "image|new",
    "image|rgba",
    "image|size",
    "menu|append",
    "menu|create_default",
    "menu|get",
    "menu|insert",
    "menu|is_checked",
    "menu|is_enabled",
    "menu|items",
    "menu|new",
    "menu|popup",
    "menu|prepend",
    "menu|remove",
    "menu|remove_at",
    "menu|set_accelerator",
    "menu|set_as_app_menu",
    "menu|set_as_help_menu_for_nsapp",
    "menu|set_as_window_menu",
    "menu|set_as_windows_menu_for_nsapp",
    "menu|set_checked",
    "menu|set_enabled",
    "menu|set_icon",
    "menu|set_text",
    "menu|text",
    "notification|batch",
    "notification|cancel",
    "notification|check_permissions",
    "notification|create_channel",
    "notification|delete_channel",
    "notification|get_active",
    "notification|get_pending",
    "notification|is_permission_granted",
    "notification|list_channels",
    "notification|notify",
    "notification|permission_state",
    "notification|register_action_types",
    "notification|register_listener",
    "notification|remove_active",
    "notification|remove_listener",
    "notification|request_permission",
    "notification|show",
    "opener|open_url",
    "opener|reveal_item_in_dir",
    "os|arch",
    "os|exe_extension",
    "os|family",
    "os|locale",
    "os|os_type",
    "os|platform",
    "os|version",
    "path|basename",
    "path|dirname",
    "path|extname",
    "path|is_absolute",
    "path|join",
    "path|normalize",
    "path|resolve",
    "path|resolve_directory",
    "process|restart",
    "resources|close",
    "tray|get_by_id",
    "tray|new",
    "tray|remove_by_id",
    "tray|set_icon",
    "tray|set_icon_as_template",
    "tray|set_icon_with_as_template",
    "tray|set_menu",
    "tray|set_show_menu_on_left_click",
    "tray|set_temp_dir_path",
    "tray|set_title",
    "tray|set_tooltip",
    "tray|set_visible",
    "updater|check",
    "updater|download",
    "updater|download_and_install",
    "updater|install",
    "webview|get_all_webviews",
    "webview|internal_toggle_devtools",
    "webview|webview_position",
    "webview|webview_size",
    "window|activity_name",
    "window|available_monitors",
    "window|current_monitor",
    "window|cursor_position",
    "window|get_all_windows",
    "window|inner_position",
    "window|inner_size",
    "window|internal_toggle_maximize",
    "window|is_always_on_top",
    "window|is_closable",
    "window|is_decorated",
    "window|is_enabled",
    "window|is_focused",
    "window|is_fullscreen",
    "window|is_maximizable",
    "window|is_maximized",
    "window|is_minimizable",
    "window|is_minimized",
    "window|is_resizable",
    "window|is_visible",
    "window|monitor_from_point",
    "window|outer_position",
    "window|outer_size",
    "window|primary_monitor",
    "window|scale_factor",
    "window|scene_identifier",
    "window|start_dragging",
    "window|theme",
    "window|title",
});

// The array takes its length from the list, so adding or removing an entry stops the build until
// this number is changed too. It says nothing about order.
static_assert(kGranted.size() == 125);

constexpr std::string_view kPrefix = "plugin:";
constexpr std::string_view kMainWindow = "main";

// Equal neighbours count as sorted, so a duplicate entry would pass here and leave lookups
// unchanged.
bool sorted() { return std::is_sorted(kGranted.begin(), kGranted.end()); }

}  // namespace

GrantVerdict check_grant(std::string_view command, const GrantContext& context) {
  // Tested before window and origin, so an unprefixed name gets not_a_plugin from any caller, and
  // the decision on it is left to whoever asked. The match is case-sensitive.
  if (!command.starts_with(kPrefix)) return GrantVerdict::not_a_plugin;
  // The window pattern "main" has no wildcard, so it matches only that label.
  if (context.window_label != kMainWindow || !context.local_origin) return GrantVerdict::refused;
  // "plugin:window|title" leaves "window|title", the form the table holds. This is a view into the
  // caller's text, not a copy.
  std::string_view rest = command.substr(kPrefix.size());
  // The family ends at the first vertical bar; a name without one names no command.
  if (rest.find('|') == std::string_view::npos) return GrantVerdict::refused;
  // Worked out on the first call that gets this far, then kept. A binary search over an unsorted
  // table could miss entries, so one entry out of place makes every prefixed command refused
  // instead.
  static const bool table_sorted = sorted();
  if (!table_sorted) return GrantVerdict::refused;
  // The whole remainder must equal an entry: "window|title" is allowed, while "window|titles" or
  // "window|" is refused.
  return std::binary_search(kGranted.begin(), kGranted.end(), rest) ? GrantVerdict::allowed
                                                                    : GrantVerdict::refused;
}

// The command goes in as given, prefix included: "plugin:a|b" yields "Command plugin:a|b not
// allowed by ACL".
std::string not_allowed_by_acl(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

// Views the static table, so the span stays valid for the whole run; entries come in sorted order,
// without the prefix.
std::span<const std::string_view> granted_commands() { return kGranted; }

// Compares exactly, so the caller must lower-case the scheme and drop the colon first: "https"
// passes, "HTTPS" and "https:" do not.
bool opener_scope_allows_scheme(std::string_view lower_scheme) {
  return lower_scheme == "mailto" || lower_scheme == "tel" || lower_scheme == "http" ||
         lower_scheme == "https";
}

}  // namespace vexo::config
