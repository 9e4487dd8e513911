/*
 * Decodes Punycode by copying the literal ASCII part and then inserting the other code points one
 * by one. Each variable-length number in the tail says how far to advance a combined counter of
 * code point and position, and adapt tunes the digit thresholds for the next number. Bad digits,
 * truncation and overflow give an empty optional.
 */
#include "url/punycode.hpp"

#include <cstdint>
#include <limits>

namespace vexo::url_detail {
namespace {

// The parameters of RFC 3492, section 5.
constexpr std::uint32_t kBase = 36;
constexpr std::uint32_t kTMin = 1;
constexpr std::uint32_t kTMax = 26;
constexpr std::uint32_t kSkew = 38;
constexpr std::uint32_t kDamp = 700;
constexpr std::uint32_t kInitialBias = 72;
constexpr std::uint32_t kInitialN = 0x80;
constexpr std::uint32_t kMaxCodePoint = 0x10FFFF;

std::optional<std::uint32_t> digit_of(char c) {
  if (c >= 'a' && c <= 'z') return std::uint32_t(c - 'a');
  if (c >= 'A' && c <= 'Z') return std::uint32_t(c - 'A');
  if (c >= '0' && c <= '9') return std::uint32_t(c - '0') + 26;
  return std::nullopt;
}

// Scales the last delta down, more strongly the first time, so that the next number's thresholds
// suit deltas of similar size.
std::uint32_t adapt(std::uint32_t delta, std::uint32_t points, bool first) {
  delta = first ? delta / kDamp : delta / 2;
  delta += delta / points;
  std::uint32_t k = 0;
  while (delta > ((kBase - kTMin) * kTMax) / 2) {
    delta /= kBase - kTMin;
    k += kBase;
  }
  return k + (((kBase - kTMin + 1) * delta) / (delta + kSkew));
}

}  // namespace

std::optional<std::u32string> punycode_decode(std::string_view encoded) {
  std::u32string out;
  // Basic code points come first, up to the last delimiter.
  const std::size_t delimiter = encoded.rfind('-');
  std::size_t in = 0;
  if (delimiter != std::string_view::npos) {
    for (std::size_t i = 0; i < delimiter; ++i) {
      const auto c = static_cast<unsigned char>(encoded[i]);
      if (c >= 0x80) return std::nullopt;
      out.push_back(c);
    }
    in = delimiter + 1;
  }

  constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t n = kInitialN, i = 0, bias = kInitialBias;
  while (in < encoded.size()) {
    const std::uint32_t old_i = i;
    std::uint32_t w = 1;
    for (std::uint32_t k = kBase;; k += kBase) {
      if (in >= encoded.size()) return std::nullopt;
      const auto digit = digit_of(encoded[in++]);
      if (!digit) return std::nullopt;
      // Tested before the multiplication, because the unsigned sum would otherwise wrap unnoticed.
      if (*digit > (kMax - i) / w) return std::nullopt;
      i += *digit * w;
      const std::uint32_t t = k <= bias ? kTMin : k >= bias + kTMax ? kTMax : k - bias;
      if (*digit < t) break;
      if (w > kMax / (kBase - t)) return std::nullopt;
      w *= kBase - t;
    }
    const auto points = std::uint32_t(out.size() + 1);
    // old_i is 0 only for the first insertion, as i is stepped past each inserted code point.
    bias = adapt(i - old_i, points, old_i == 0);
    if (i / points > kMax - n) return std::nullopt;
    n += i / points;
    i %= points;
    if (n > kMaxCodePoint || (n >= 0xD800 && n <= 0xDFFF) || n < kInitialN) return std::nullopt;
    out.insert(out.begin() + i, char32_t(n));
    ++i;
  }
  return out;
}

}  // namespace vexo::url_detail
