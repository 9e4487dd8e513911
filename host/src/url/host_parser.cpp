/*
 * Turns the host part of a URL into serialised text and a HostKind. Text that opens with a bracket
 * goes to the IPv6 parser, an opaque host is only checked and percent-encoded, and anything else
 * is percent-decoded, mapped by domain_to_ascii and checked for forbidden characters. If the last
 * label of the result then looks like a number, the whole name has to parse as IPv4 and is never
 * kept as a domain. The helpers keep no state between calls.
 */
#include "url/host_parser.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "url/domain_to_ascii.hpp"
#include "url/percent_encode.hpp"
#include "url/url_failure.hpp"
#include "url/utf8.hpp"

namespace vexo::url_detail {
namespace {

Error failure(UrlFailure why) { return fail(std::string(url_failure_text(why))); }

bool is_forbidden_host_code_point(char32_t c) {
  switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

// A '%' is refused here but not in opaque hosts: parse_host has already decoded the domain, so one
// that remains is a literal character.
bool is_forbidden_domain_code_point(char32_t c) {
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// Gives -1 for a digit the radix does not have as well as for a non-digit, so '8' fails in radix
// 8.
int digit_value(char32_t c, int radix) {
  int value = -1;
  if (c >= '0' && c <= '9') value = static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') value = static_cast<int>(c - 'a') + 10;
  if (c >= 'A' && c <= 'F') value = static_cast<int>(c - 'A') + 10;
  return value < radix ? value : -1;
}

// Values above 2^32 are all refused alike, so the number saturates instead of wrapping.
constexpr std::uint64_t kSaturated = std::uint64_t{1} << 40;

// The prefix picks the radix: "0x1F" is 31, "010" is 8 and "08" gives nothing. "0x" with no digits
// after it counts as 0.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  int radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : input) {
    const int digit = digit_value(static_cast<unsigned char>(c), radix);
    if (digit < 0) return std::nullopt;
    value = value * radix + digit;
    // A capped value times 16 stays far below 2^64, so the next digit cannot wrap, while the cap
    // itself is still above the largest limit in parse_ipv4.
    if (value > kSaturated) value = kSaturated;
  }
  return value;
}

// Returns at least one part, even for empty input, so callers may use back(). A trailing dot adds
// an empty last part.
std::vector<std::string_view> split_on_dots(std::string_view input) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const auto dot = input.find('.', start);
    parts.push_back(input.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

bool ends_in_a_number(std::string_view input) {
  auto parts = split_on_dots(input);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const auto last = parts.back();
  // Plain digits count even when they are no valid number: "09" fails as octal, yet has to reach
  // parse_ipv4 and be refused there instead of passing as a domain.
  bool digits = !last.empty();
  for (char c : last) digits = digits && c >= '0' && c <= '9';
  return digits || parse_ipv4_number(last).has_value();
}

Result<Host> parse_ipv4(std::string_view input) {
  auto parts = split_on_dots(input);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return failure(UrlFailure::invalid_ipv4);
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto number = parse_ipv4_number(part);
    if (!number) return failure(UrlFailure::invalid_ipv4);
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return failure(UrlFailure::invalid_ipv4);
  // The last number fills all the bytes the others leave. In "1.2.772" there are three numbers, so
  // the limit is 2^16, and 772 (0x304) gives 1.2.3.4. The check for four parts above keeps the
  // shift from reaching zero or below.
  if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size()))))
    return failure(UrlFailure::invalid_ipv4);
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift > 0) out.push_back('.');
  }
  return Host{HostKind::ipv4, std::move(out)};
}

bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }

Result<Host> parse_ipv6(std::u32string_view input) {
  std::array<std::uint16_t, 8> address{};
  int piece_index = 0;
  // Index of the first piece after "::", or -1 while none has been seen; a second one is refused.
  int compress = -1;
  std::size_t pointer = 0;
  auto at = [&](std::size_t i) -> char32_t { return i < input.size() ? input[i] : 0xFFFFFFFF; };
  constexpr char32_t kEof = 0xFFFFFFFF;
  const auto bad = failure(UrlFailure::invalid_ipv6);

  if (at(pointer) == ':') {
    if (at(pointer + 1) != ':') return bad;
    pointer += 2;
    compress = ++piece_index;
  }
  while (at(pointer) != kEof) {
    // Keeps piece_index inside the array: input that goes on after eight pieces is an error.
    if (piece_index == 8) return bad;
    if (at(pointer) == ':') {
      if (compress != -1) return bad;
      ++pointer;
      compress = ++piece_index;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    while (length < 4 && digit_value(at(pointer), 16) >= 0) {
      value = value * 16 + digit_value(at(pointer), 16);
      ++pointer;
      ++length;
    }
    if (at(pointer) == '.') {
      if (length == 0) return bad;
      // The digits just read as hex were really the first decimal number, so go back and read them
      // again. The dotted part fills two pieces, hence the limit of 6 on the index.
      pointer -= length;
      if (piece_index > 6) return bad;
      int numbers_seen = 0;
      while (at(pointer) != kEof) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(pointer) == '.' && numbers_seen < 4)
            ++pointer;
          else
            return bad;
        }
        if (!is_ascii_digit(at(pointer))) return bad;
        while (is_ascii_digit(at(pointer))) {
          const int number = static_cast<int>(at(pointer) - '0');
          if (ipv4_piece == -1)
            ipv4_piece = number;
          else if (ipv4_piece == 0)
            return bad;
          else
            ipv4_piece = ipv4_piece * 10 + number;
          if (ipv4_piece > 255) return bad;
          ++pointer;
        }
        address[piece_index] =
            static_cast<std::uint16_t>(address[piece_index] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return bad;
      break;
    }
    if (at(pointer) == ':') {
      ++pointer;
      // A single colon may not end the address. "1::" passes because its second colon is still to
      // come.
      if (at(pointer) == kEof) return bad;
    } else if (at(pointer) != kEof) {
      return bad;
    }
    address[piece_index++] = static_cast<std::uint16_t>(value);
  }
  if (compress != -1) {
    // Moves the pieces read after "::" to the end, leaving zeros in the gap. For "1::2", compress
    // is 2 and piece_index 3, so one swap puts the 2 from slot 2 into slot 7.
    int swaps = piece_index - compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return bad;
  }

  // The first longest run of two or more zero pieces is written as "::".
  int best_start = -1;
  // Starting at 1 keeps a lone zero piece written as "0", and the strict comparison below lets the
  // first of two equal runs win.
  int best_length = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_length) {
      best_start = i;
      best_length = j - i;
    }
    i = j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  for (int i = 0; i < 8; ++i) {
    if (i == best_start) {
      // After an earlier piece one colon is already written, so only one more is needed.
      out += i == 0 ? "::" : ":";
      i += best_length - 1;
      continue;
    }
    const unsigned piece = address[i];
    bool leading = true;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned nibble = (piece >> shift) & 0xF;
      // Drops leading zeros but keeps the last digit, so a zero piece prints as "0".
      if (leading && nibble == 0 && shift > 0) continue;
      leading = false;
      out.push_back(kHex[nibble]);
    }
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
  return Host{HostKind::ipv6, std::move(out)};
}

// A '%' passes through unchanged, so existing escapes stay as they are, and digits are not read as
// IPv4.
Result<Host> parse_opaque_host(std::u32string_view input) {
  std::string out;
  for (char32_t c : input) {
    if (is_forbidden_host_code_point(c)) return failure(UrlFailure::invalid_domain_character);
    append_percent_encoded(out, c, EncodeSet::c0_control);
  }
  return Host{out.empty() ? HostKind::empty : HostKind::opaque, std::move(out)};
}

}  // namespace

Result<Host> parse_host(std::u32string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) return failure(UrlFailure::invalid_ipv6);
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  if (is_opaque) return parse_opaque_host(input);
  if (input.empty()) return failure(UrlFailure::empty_host);
  // Escapes are undone at byte level and the bytes read again as UTF-8, so "%C3%BC" becomes U+00FC
  // before the IDNA step.
  const std::u32string domain = decode_utf8(percent_decode(encode_utf8(input)));
  auto ascii = domain_to_ascii(domain);
  if (!ascii) return Error{ascii.error()};
  // Has to follow decoding and mapping, or the '/' from "a%2Fb" could end up inside a host.
  for (char c : *ascii)
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c)))
      return failure(UrlFailure::invalid_domain_character);
  if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
  return Host{HostKind::domain, std::move(*ascii)};
}

}  // namespace vexo::url_detail
