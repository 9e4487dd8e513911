#pragma once
// Text encodings of the WHATWG Encoding Standard: labels, and decoding bytes to UTF-8.
#include <optional>
#include <string>
#include <string_view>

namespace vexo {

enum class Encoding {
  utf8,
  ibm866,
  iso_8859_2,
  iso_8859_3,
  iso_8859_4,
  iso_8859_5,
  iso_8859_6,
  iso_8859_7,
  iso_8859_8,
  iso_8859_8_i,
  iso_8859_10,
  iso_8859_13,
  iso_8859_14,
  iso_8859_15,
  iso_8859_16,
  koi8_r,
  koi8_u,
  macintosh,
  windows_874,
  windows_1250,
  windows_1251,
  windows_1252,
  windows_1253,
  windows_1254,
  windows_1255,
  windows_1256,
  windows_1257,
  windows_1258,
  x_mac_cyrillic,
  gbk,
  gb18030,
  big5,
  euc_jp,
  iso_2022_jp,
  shift_jis,
  euc_kr,
  replacement,
  utf16be,
  utf16le,
  x_user_defined,
};

// "Get an encoding": ASCII whitespace trimmed, compared without regard to ASCII case.
std::optional<Encoding> encoding_for_label(std::string_view label);

// The Standard's "decode": a UTF-8, UTF-16LE or UTF-16BE byte-order mark chooses that
// encoding over `fallback` and is dropped; malformed input becomes U+FFFD. Never fails.
std::string decode_text(std::string_view bytes, Encoding fallback);

}  // namespace vexo
