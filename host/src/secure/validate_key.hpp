#pragma once
#include <string_view>

namespace vexo::secure {

// A key is 1 to 128 bytes, each an ASCII letter, digit, '.', '_' or '-'.
bool validate_key(std::string_view key);

inline constexpr const char* kInvalidKey = "invalid key";

}  // namespace vexo::secure
