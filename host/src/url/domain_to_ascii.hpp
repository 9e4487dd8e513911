#pragma once
// WHATWG "domain to ASCII" (not strict): UTS #46 non-transitional processing through
// libidn2, with the standard's shortcut for plain ASCII names.
#include <string>
#include <string_view>

#include "result.hpp"

namespace vexo::url_detail {

Result<std::string> domain_to_ascii(std::u32string_view domain);

}  // namespace vexo::url_detail
