#pragma once
// WHATWG "domain to ASCII" (not strict): UTS #46 non-transitional processing with
// CheckBidi and CheckJoiners. libidn2 maps and checks each non-ASCII label (adding the
// IDNA2008 rules on top of UTS #46); every A-label, given or produced, is decoded and
// checked as UTS #46 asks; the Bidi rule is judged over the whole name.
#include <string>
#include <string_view>

#include "result.hpp"

namespace vexo::url_detail {

Result<std::string> domain_to_ascii(std::u32string_view domain);

}  // namespace vexo::url_detail
