#pragma once
// Standard base64 (RFC 4648 section 4) as uploads carry it: the A-Z a-z 0-9 + / alphabet,
// '=' padding required and canonical, non-zero trailing bits refused.
#include <string>
#include <string_view>

#include "result.hpp"

namespace vexo {

// The decoded bytes, or the decoder's text naming what is wrong and where.
Result<std::string> decode_padded_base64(std::string_view text);

}  // namespace vexo
