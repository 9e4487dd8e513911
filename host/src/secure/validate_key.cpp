/*
 * Checks the length first, then compares each byte with explicit ASCII ranges, so the result does
 * not depend on the locale.
 */
#include "secure/validate_key.hpp"

namespace vexo::secure {

bool validate_key(std::string_view key) {
  if (key.empty() || key.size() > 128) return false;
  for (unsigned char c : key) {
    bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                   c == '.' || c == '_' || c == '-';
    if (!allowed) return false;
  }
  return true;
}

}  // namespace vexo::secure
