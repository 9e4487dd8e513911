/*
 * Pulls the charset parameter out of a MIME type in one left-to-right scan. Type and subtype must
 * both be HTTP tokens before the parameters are looked at; after that a single index walks from
 * semicolon to semicolon, and a malformed parameter is skipped rather than failing the whole text.
 * The value keeps its letter case, since only parameter names are lowered.
 */
#include "net/http/text/mime_charset.hpp"

#include "net/http/http_token.hpp"

namespace vexo {
namespace {

bool is_http_whitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_http_whitespace(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_http_whitespace(text.back())) text.remove_suffix(1);
  return text;
}

// Tab, space, visible ASCII and bytes 0x80-0xFF.
bool is_quoted_string_token(std::string_view text) {
  for (unsigned char c : text)
    if (!(c == '\t' || (c >= 0x20 && c != 0x7F))) return false;
  return true;
}

}  // namespace

std::optional<std::string> mime_charset(std::string_view input) {
  std::string_view text = trim(input);
  auto slash = text.find('/');
  if (slash == std::string_view::npos || !is_http_token(text.substr(0, slash))) return std::nullopt;
  std::size_t pos = slash + 1;
  auto semicolon = text.find(';', pos);
  // Without a semicolon the count is a huge unsigned number, which substr clamps to the rest of
  // the text.
  std::string_view subtype = text.substr(pos, semicolon - pos);
  while (!subtype.empty() && is_http_whitespace(subtype.back())) subtype.remove_suffix(1);
  if (!is_http_token(subtype)) return std::nullopt;
  if (semicolon == std::string_view::npos) return std::nullopt;

  pos = semicolon;
  std::optional<std::string> charset;
  // Each pass starts with pos on a ';': every path through the body stops at the next one or at
  // the end.
  while (pos < text.size()) {
    ++pos;  // the ';'
    while (pos < text.size() && is_http_whitespace(text[pos])) ++pos;
    std::size_t name_end = pos;
    while (name_end < text.size() && text[name_end] != ';' && text[name_end] != '=') ++name_end;
    std::string name(text.substr(pos, name_end - pos));
    for (char& c : name)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    pos = name_end;
    if (pos >= text.size()) break;
    if (text[pos] == ';') continue;
    ++pos;  // the '='
    std::string value;
    if (pos < text.size() && text[pos] == '"') {
      ++pos;
      while (pos < text.size() && text[pos] != '"') {
        // The backslash is dropped and the byte after it kept, even a quote; a backslash that ends
        // the text stays as itself.
        if (text[pos] == '\\' && pos + 1 < text.size()) ++pos;
        value += text[pos++];
      }
      while (pos < text.size() && text[pos] != ';') ++pos;
    } else {
      std::size_t value_end = text.find(';', pos);
      if (value_end == std::string_view::npos) value_end = text.size();
      value = std::string(trim(text.substr(pos, value_end - pos)));
      pos = value_end;
      // An empty unquoted value is no charset yet, so "charset=;charset=utf-8" yields utf-8; a
      // quoted empty value does count.
      if (value.empty()) continue;
    }
    // The first charset parameter counts; a later one is ignored.
    if (name == "charset" && !charset && is_http_token(name) && is_quoted_string_token(value))
      charset = std::move(value);
  }
  return charset;
}

}  // namespace vexo
