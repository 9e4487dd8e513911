#pragma once
// A text written as a JSON string, byte for byte as the JSON library writes it without
// ensure_ascii: quote and backslash escaped, control characters as \b \f \n \r \t or
// \u00xx, everything else (DEL and all of Unicode included) as it is. Written straight into
// the answer, without building a JSON value first.
#include <string>
#include <string_view>

namespace vexo {

// Text that is not well-formed UTF-8 is left to the library, which writes U+FFFD for it.
void append_json_string(std::string& out, std::string_view text);

}  // namespace vexo
