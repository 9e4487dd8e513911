#pragma once
// The command grant: which of the shell's own commands ("plugin:<family>|<command>") the
// page may call. Every entry is for the window `main` and the page served from the embedded
// assets; no other window or origin is granted anything. The application's own commands
// (no prefix) stand outside the grant.
#include <span>
#include <string>
#include <string_view>

namespace vexo::config {

struct GrantContext {
  std::string_view window_label;
  bool local_origin = false;  // the caller is the page served from the embedded assets
};

enum class GrantVerdict {
  allowed,
  refused,       // "Command <name> not allowed by ACL"
  not_a_plugin,  // no "plugin:" prefix: an application command
};

GrantVerdict check_grant(std::string_view command, const GrantContext& context);

std::string not_allowed_by_acl(std::string_view command);

// The granted commands as "family|command", for tests and the shell's command table.
std::span<const std::string_view> granted_commands();

// The URL opener's scope: the schemes a URL may have to be opened (matched on the parsed,
// lower-cased scheme).
bool opener_scope_allows_scheme(std::string_view lower_scheme);

}  // namespace vexo::config
