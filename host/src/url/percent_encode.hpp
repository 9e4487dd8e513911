#pragma once
// The WHATWG URL percent-encode sets and the encoders over them.
#include <string>
#include <string_view>

namespace vexo::url_detail {

enum class EncodeSet { c0_control, fragment, query, special_query, path, userinfo };

bool in_encode_set(char32_t code_point, EncodeSet set);
// Appends the code point's UTF-8 bytes, each as %XX when the code point is in the set.
void append_percent_encoded(std::string& out, char32_t code_point, EncodeSet set);
// Bytes of %XX sequences become the byte they name; a % without two hex digits stays.
std::string percent_decode(std::string_view input);

}  // namespace vexo::url_detail
