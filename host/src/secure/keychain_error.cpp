/*
 * Words the failures of secure storage as plain strings. `from_gerror` sorts a GLib error by
 * domain and code into an access problem or a platform failure, and the prefix of the text is all
 * that tells the two apart afterwards.
 */
#include "secure/keychain_error.hpp"

namespace vexo::secure {

std::string access_error(const std::string& system_message) {
  return "Couldn't access platform secure storage: " + system_message;
}

std::string platform_failure(const std::string& system_message) {
  return "Platform secure storage failure: " + system_message;
}

// Two matches `/a` and `/b` give "Entry is matched by 2 credentials: [/a, /b]".
std::string ambiguous_entry(const std::vector<std::string>& matches) {
  std::string text = "Entry is matched by " + std::to_string(matches.size()) + " credentials: [";
  for (std::size_t i = 0; i < matches.size(); ++i) {
    if (i) text += ", ";
    text += matches[i];
  }
  return text + "]";
}

std::string not_utf8() {
  return "Platform secure storage failure: stored data is not UTF-8 encoded";
}

namespace {
// Error codes are unique only within their domain, so the domain is compared before the code. A
// code or domain not listed here answers false and is reported as a platform failure. `error` must
// not be null; `from_gerror` checks that first.
bool is_access_problem(const GError* error) {
  if (error->domain == SECRET_ERROR) return error->code == SECRET_ERROR_IS_LOCKED;
  if (error->domain == G_IO_ERROR)
    // Cancelled: a prompt dismissed or our own time-out; the rest: the bus is unreachable.
    return error->code == G_IO_ERROR_CANCELLED || error->code == G_IO_ERROR_NOT_FOUND ||
           error->code == G_IO_ERROR_CONNECTION_REFUSED || error->code == G_IO_ERROR_CLOSED ||
           error->code == G_IO_ERROR_TIMED_OUT || error->code == G_IO_ERROR_PERMISSION_DENIED ||
           error->code == G_IO_ERROR_BROKEN_PIPE || error->code == G_IO_ERROR_CONNECTION_CLOSED;
  if (error->domain == G_DBUS_ERROR)
    return error->code == G_DBUS_ERROR_SERVICE_UNKNOWN ||
           error->code == G_DBUS_ERROR_NAME_HAS_NO_OWNER || error->code == G_DBUS_ERROR_NO_REPLY ||
           error->code == G_DBUS_ERROR_TIMEOUT || error->code == G_DBUS_ERROR_TIMED_OUT ||
           error->code == G_DBUS_ERROR_DISCONNECTED || error->code == G_DBUS_ERROR_NO_SERVER ||
           error->code == G_DBUS_ERROR_ACCESS_DENIED || error->code == G_DBUS_ERROR_AUTH_FAILED ||
           error->code == G_DBUS_ERROR_SPAWN_FAILED ||
           error->code == G_DBUS_ERROR_SPAWN_EXEC_FAILED ||
           error->code == G_DBUS_ERROR_SPAWN_CHILD_EXITED;
  return false;
}
}  // namespace

// Borrows `error` and copies its message, so the caller still frees it and may do so right after
// the call. A null error counts as a platform failure.
std::string from_gerror(const GError* error) {
  if (!error) return platform_failure("unknown error");
  std::string message = error->message ? error->message : "unknown error";
  return is_access_problem(error) ? access_error(message) : platform_failure(message);
}

}  // namespace vexo::secure
