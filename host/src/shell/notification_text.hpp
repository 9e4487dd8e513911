#pragma once
// Desktop notification services read the body as a small markup language; the page's text
// must show as written, never as markup.
#include <string>
#include <string_view>

namespace vexo::shell {

std::string escape_notification_markup(std::string_view text);

}  // namespace vexo::shell
