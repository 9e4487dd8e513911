#pragma once
// Punycode (RFC 3492) decoding of the part of an A-label after "xn--".
#include <optional>
#include <string>
#include <string_view>

namespace vexo::url_detail {

// The label's code points; nothing for input that is not valid Punycode, overflows, or
// decodes to a surrogate, a code point beyond U+10FFFF or a basic code point out of place.
std::optional<std::u32string> punycode_decode(std::string_view encoded);

}  // namespace vexo::url_detail
