#pragma once
// Bytes that look random and are the same in every run (xorshift), for bodies and files whose
// every byte must arrive unchanged.
#include <cstddef>
#include <cstdint>
#include <string>

namespace vexo::testing {

inline std::string pattern_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  std::uint32_t x = 2463534242u;
  for (auto& b : bytes) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    b = char(x);
  }
  return bytes;
}

}  // namespace vexo::testing
