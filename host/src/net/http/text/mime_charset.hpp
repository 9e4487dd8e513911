#pragma once
// The charset parameter of a MIME type, parsed as the WHATWG MIME Sniffing Standard does.
#include <optional>
#include <string>
#include <string_view>

namespace vexo {

// Nothing when the text is not a valid MIME type or has no charset parameter.
std::optional<std::string> mime_charset(std::string_view mime_type);

}  // namespace vexo
