#pragma once
// The URL check of every HTTP command: an absolute WHATWG URL whose scheme is http or https.
#include <string_view>

#include "result.hpp"
#include "url/url.hpp"

namespace vexo {

// The parsed URL, or the parser's text, or "unsupported scheme <scheme>".
Result<Url> parse_http_url(std::string_view text);

}  // namespace vexo
