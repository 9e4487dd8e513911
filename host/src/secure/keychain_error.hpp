#pragma once
// The texts a failing secret-store call answers with.
#include <libsecret/secret.h>

#include <cstddef>
#include <string>
#include <vector>

namespace vexo::secure {

// No Secret Service reachable, a locked collection, a dismissed prompt, a wait that ran
// out: the store could not be reached on the user's behalf.
std::string access_error(const std::string& system_message);
// Anything else the store reports.
std::string platform_failure(const std::string& system_message);
// More than one item answers to the same key; `matches` describe them (never their secrets).
std::string ambiguous_entry(const std::vector<std::string>& matches);
// The stored secret cannot be answered as text.
std::string not_utf8();

// Sorts a GLib error into the access or the failure text.
std::string from_gerror(const GError* error);

}  // namespace vexo::secure
