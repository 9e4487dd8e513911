#pragma once
// The standard reason phrase of an HTTP status code (RFC 9110 and the IANA registry).
#include <string_view>

namespace vexo {

// "<unknown status code>" when the code has none.
std::string_view http_reason_phrase(int status);

}  // namespace vexo
