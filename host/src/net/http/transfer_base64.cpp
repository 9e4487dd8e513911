/*
 * Decodes base64 in groups of four symbols, each group gathering 24 bits that give one to three
 * bytes. Symbols are looked up in a table built at compile time, where -1 marks a byte outside the
 * alphabet. The first bad group ends the call with an error, so partial output is never returned;
 * an empty text decodes to an empty string.
 */
#include "net/http/transfer_base64.hpp"

#include <array>
#include <cstdint>

namespace vexo {
namespace {

constexpr std::array<std::int8_t, 256> kValues = [] {
  std::array<std::int8_t, 256> table{};
  table.fill(-1);
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = std::int8_t(i);
  return table;
}();

Error invalid_symbol(unsigned char byte, std::size_t offset) {
  return fail("invalid base64 symbol " + std::to_string(byte) + " at offset " +
              std::to_string(offset));
}

}  // namespace

Result<std::string> decode_padded_base64(std::string_view text) {
  if (text.size() % 4 != 0)
    return fail("invalid base64 length " + std::to_string(text.size()) +
                ": padded base64 comes in groups of four");
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t group = 0; group < text.size(); group += 4) {
    const bool last = group + 4 == text.size();
    std::uint32_t bits = 0;
    int padding = 0;
    for (std::size_t i = group; i < group + 4; ++i) {
      // Unsigned, because a negative char would index outside the table.
      const auto byte = static_cast<unsigned char>(text[i]);
      if (byte == '=') {
        // Padding only at the end of the last group, at most two, never in front of data.
        if (!last || i < group + 2) return invalid_symbol(byte, i);
        ++padding;
        // Padding still shifts, so the real symbols keep their places in the 24 bits.
        bits <<= 6;
        continue;
      }
      if (padding > 0 || kValues[byte] < 0) return invalid_symbol(byte, i);
      bits = (bits << 6) | std::uint32_t(kValues[byte]);
    }
    // Bits beyond the bytes the padding leaves must be zero for one canonical spelling.
    const std::uint32_t spare = padding == 2 ? 0xFFFFu : padding == 1 ? 0xFFu : 0u;
    // "TQ==" gathers 0x4D0000 and gives the one byte 0x4D; "TR==" gathers 0x4D1000, whose bits
    // under 0xFFFF refuse it at the R.
    if (bits & spare)
      return fail("invalid base64: non-zero trailing bits at offset " +
                  std::to_string(group + 3 - padding));
    out.push_back(char(bits >> 16));
    if (padding < 2) out.push_back(char((bits >> 8) & 0xFF));
    if (padding < 1) out.push_back(char(bits & 0xFF));
  }
  return out;
}

}  // namespace vexo
