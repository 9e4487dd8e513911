#pragma once
// WHATWG "domain to ASCII" (not strict): UTS #46 ToASCII with CheckBidi and CheckJoiners
// on, nontransitional processing, and CheckHyphens, UseSTD3ASCIIRules and VerifyDnsLength
// off. ICU's UTS #46 implementation does the mapping, normalisation, Punycode and the Bidi
// and ContextJ rules; an ASCII name without A-labels only needs lower-casing.
#include <string>
#include <string_view>

#include "result.hpp"

namespace vexo::url_detail {

Result<std::string> domain_to_ascii(std::u32string_view domain);

}  // namespace vexo::url_detail
