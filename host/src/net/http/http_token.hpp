#pragma once
// The grammar checks of outgoing requests: methods and header names are HTTP tokens
// (RFC 9110); a header value may hold any byte but NUL, CR, LF and other controls (TAB
// and bytes of 0x80 and above are allowed).
#include <optional>
#include <string>
#include <string_view>

namespace vexo {

bool is_http_token(std::string_view text);
bool is_valid_header_value(std::string_view value);

// The method to send: the text as written when it is a token, else nothing (the caller
// answers "invalid HTTP method").
std::optional<std::string> parse_http_method(std::string_view text);

// Answer headers are kept only when every byte is TAB or printable ASCII.
bool is_plain_header_text(std::string_view value);

}  // namespace vexo
