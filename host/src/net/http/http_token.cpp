/*
 * Scans outgoing methods, header names and header values, and incoming header values, byte by byte
 * without keeping state. The loops read unsigned char, because a signed char would make bytes of
 * 0x80 and above negative and so smaller than 0x20.
 */
#include "net/http/http_token.hpp"

namespace vexo {

namespace {
bool is_tchar(unsigned char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
      return true;
    default:
      return false;
  }
}
}  // namespace

bool is_http_token(std::string_view text) {
  // The loop below would accept an empty text, so it is refused first; the two value checks do
  // accept one.
  if (text.empty()) return false;
  for (unsigned char c : text)
    if (!is_tchar(c)) return false;
  return true;
}

bool is_valid_header_value(std::string_view value) {
  for (unsigned char c : value)
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  return true;
}

std::optional<std::string> parse_http_method(std::string_view text) {
  // Standard methods and extension methods alike go out exactly as written.
  if (!is_http_token(text)) return std::nullopt;
  return std::string(text);
}

bool is_plain_header_text(std::string_view value) {
  for (unsigned char c : value)
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
  return true;
}

}  // namespace vexo
