#pragma once
// UTF-8 to code points and back, as the URL parser needs them. Decoding follows the
// WHATWG Encoding Standard: every malformed sequence becomes one U+FFFD and a byte-order
// mark is kept (URLs are decoded "without BOM" handling).
#include <string>
#include <string_view>

namespace vexo::url_detail {

std::u32string decode_utf8(std::string_view bytes);
void append_utf8(std::string& out, char32_t code_point);
std::string encode_utf8(std::u32string_view code_points);

}  // namespace vexo::url_detail
