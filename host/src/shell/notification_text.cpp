/*
 * Escapes markup characters as entities, going by the view's length, so the text needs no
 * terminating NUL.
 */
#include "shell/notification_text.hpp"

#include <glib.h>

#include "shell/gobject_ptr.hpp"

namespace vexo::shell {

std::string escape_notification_markup(std::string_view text) {
  GCharPtr escaped(g_markup_escape_text(text.data(), gssize(text.size())));
  return escaped ? std::string(escaped.get()) : std::string();
}

}  // namespace vexo::shell
