#pragma once
#include <string_view>

namespace vexo::secure {

// Well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF). NUL is a
// valid character here: a stored text may hold one.
bool is_valid_utf8(std::string_view bytes);

}  // namespace vexo::secure
