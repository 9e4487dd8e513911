/*
 * Converts response bytes in a given encoding to UTF-8 and never reports failure: bad input turns
 * into U+FFFD. A byte order mark overrides the caller's encoding, then the encoding selects one of
 * three ways. UTF-8 and UTF-16 have their own decoders, single-byte encodings go through a table
 * of their upper 128 bytes, and multi-byte ones stream through iconv. Some tables are built at
 * compile time; the others are filled from iconv on first use and shared between threads under a
 * lock.
 */
#include <iconv.h>

#include <array>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>

#include "net/http/text/encoding.hpp"

namespace vexo {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The value's range sets the length, one to four bytes: U+20AC takes the third branch and gives E2
// 82 AC.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// The Standard's UTF-8 decoder: each maximal invalid subpart becomes one U+FFFD.
std::string decode_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      // Copy a run of ASCII at once.
      std::size_t j = i + 1;
      while (j < n && static_cast<unsigned char>(bytes[j]) < 0x80) ++j;
      out.append(bytes.data() + i, j - i);
      i = j;
      continue;
    }
    int needed = 0;
    // The bounds for the next byte. Some leads narrow them for the second byte to keep out
    // overlong forms, surrogates and values above U+10FFFF.
    unsigned char lower = 0x80, upper = 0xBF;
    char32_t cp = 0;
    if (b >= 0xC2 && b <= 0xDF) {
      needed = 1;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      if (b == 0xE0) lower = 0xA0;
      if (b == 0xED) upper = 0x9F;
      needed = 2;
      cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      if (b == 0xF0) lower = 0x90;
      if (b == 0xF4) upper = 0x8F;
      needed = 3;
      cp = b & 0x07;
    } else {
      // No sequence starts with this byte (a stray continuation byte, C0, C1, or F5 and up), so it
      // is one error by itself.
      append_utf8(out, kReplacement);
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool ok = true;
    for (int k = 0; k < needed; ++k, ++j) {
      if (j >= n) {
        ok = false;
        break;
      }
      unsigned char c = static_cast<unsigned char>(bytes[j]);
      if (c < lower || c > upper) {
        ok = false;
        break;
      }
      // Only the second byte has special bounds; later ones take the full continuation range.
      lower = 0x80;
      upper = 0xBF;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (ok) {
      // A valid sequence is copied as it came, with no need to encode it again.
      out.append(bytes.data() + i, j - i);
    } else {
      // The offending byte (if any) starts the next sequence.
      append_utf8(out, kReplacement);
    }
    // After E2 82 41, j stops at 41: the first two bytes give one U+FFFD and the A is then decoded
    // normally.
    i = j;
  }
  return out;
}

std::string decode_utf16(std::string_view bytes, bool big_endian) {
  std::string out;
  out.reserve(bytes.size());
  char32_t lead = 0;  // a pending high surrogate
  std::size_t i = 0;
  // Stops before an odd last byte and leaves i pointing at it, which the check after the loop
  // relies on.
  for (; i + 1 < bytes.size(); i += 2) {
    auto b0 = static_cast<unsigned char>(bytes[i]), b1 = static_cast<unsigned char>(bytes[i + 1]);
    char32_t unit = big_endian ? (char32_t(b0) << 8 | b1) : (char32_t(b1) << 8 | b0);
    if (lead) {
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        append_utf8(out, 0x10000 + ((lead - 0xD800) << 10) + (unit - 0xDC00));
        lead = 0;
        continue;
      }
      // The unpaired high surrogate is one error. The current unit is not consumed by it but goes
      // on to the tests below, where it may itself become the new lead.
      append_utf8(out, kReplacement);
      lead = 0;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      lead = unit;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      append_utf8(out, kReplacement);
    } else {
      append_utf8(out, unit);
    }
  }
  // A dangling surrogate or odd byte at the end is one error.
  if (lead || i < bytes.size()) append_utf8(out, kReplacement);
  return out;
}

using HighHalf = std::array<char32_t, 128>;  // bytes 0x80-0xFF; 0 marks an unmapped byte

constexpr HighHalf kWindows1252 = [] {
  HighHalf t{};
  constexpr char32_t c1[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                               0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                               0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                               0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  for (int i = 0; i < 32; ++i) t[i] = c1[i];
  // From 0xA0 up, byte and code point are equal: i = 32 gives U+00A0.
  for (int i = 32; i < 128; ++i) t[i] = char32_t(0x80 + i);
  return t;
}();

constexpr HighHalf kWindows1251 = [] {
  HighHalf t{};
  constexpr char32_t first[64] = {
      0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
      0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
      0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
      0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
      0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};
  for (int i = 0; i < 64; ++i) t[i] = first[i];
  // The last 64 bytes map to one unbroken range: 0xC0 gives U+0410 and 0xFF gives U+044F.
  for (int i = 64; i < 128; ++i) t[i] = char32_t(0x0410 + (i - 64));  // А..я
  return t;
}();

constexpr HighHalf kUserDefined = [] {
  HighHalf t{};
  // Maps into the private use area so that the low eight bits of the code point are still the
  // byte: 0x80 gives U+F780, 0xFF gives U+F7FF.
  for (int i = 0; i < 128; ++i) t[i] = char32_t(0xF780 + i);
  return t;
}();

// Bytes below 0x80 pass through as ASCII; the table is indexed from 0x80, so 0x80 reads entry 0.
std::string decode_single_byte(std::string_view bytes, const HighHalf& high) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char ch : bytes) {
    auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out += ch;
    } else {
      char32_t c = high[b - 0x80];
      append_utf8(out, c ? c : kReplacement);
    }
  }
  return out;
}

// Null stands for encodings that decode_text handles before it gets to iconv. A new encoding needs
// a case here or there, or iconv_open would be handed a null name.
const char* iconv_name(Encoding e) {
  switch (e) {
    case Encoding::ibm866:
      return "IBM866";
    case Encoding::iso_8859_2:
      return "ISO-8859-2";
    case Encoding::iso_8859_3:
      return "ISO-8859-3";
    case Encoding::iso_8859_4:
      return "ISO-8859-4";
    case Encoding::iso_8859_5:
      return "ISO-8859-5";
    case Encoding::iso_8859_6:
      return "ISO-8859-6";
    case Encoding::iso_8859_7:
      return "ISO-8859-7";
    // Both variants map bytes to the same characters; they differ in text direction, which does
    // not concern decoding.
    case Encoding::iso_8859_8:
    case Encoding::iso_8859_8_i:
      return "ISO-8859-8";
    case Encoding::iso_8859_10:
      return "ISO-8859-10";
    case Encoding::iso_8859_13:
      return "ISO-8859-13";
    case Encoding::iso_8859_14:
      return "ISO-8859-14";
    case Encoding::iso_8859_15:
      return "ISO-8859-15";
    case Encoding::iso_8859_16:
      return "ISO-8859-16";
    case Encoding::koi8_r:
      return "KOI8-R";
    case Encoding::koi8_u:
      return "KOI8-RU";  // the Standard's KOI8-U has the Belarusian letters
    case Encoding::macintosh:
      return "MACINTOSH";
    case Encoding::windows_874:
      return "CP874";
    case Encoding::windows_1250:
      return "CP1250";
    case Encoding::windows_1253:
      return "CP1253";
    case Encoding::windows_1254:
      return "CP1254";
    case Encoding::windows_1255:
      return "CP1255";
    case Encoding::windows_1256:
      return "CP1256";
    case Encoding::windows_1257:
      return "CP1257";
    case Encoding::windows_1258:
      return "CP1258";
    case Encoding::x_mac_cyrillic:
      return "MAC-CYRILLIC";
    // GB18030 extends GBK, so one converter serves both.
    case Encoding::gbk:
    case Encoding::gb18030:
      return "GB18030";
    case Encoding::big5:
      return "BIG5-HKSCS";
    case Encoding::euc_jp:
      return "EUC-JP";
    case Encoding::iso_2022_jp:
      return "ISO-2022-JP";
    case Encoding::shift_jis:
      return "CP932";
    case Encoding::euc_kr:
      return "CP949";
    default:
      return nullptr;
  }
}

// Unlisted encodings count as single-byte. A new multi-byte one must be added here, or its bytes
// would be looked up one at a time in a table.
bool is_single_byte(Encoding e) {
  switch (e) {
    case Encoding::gbk:
    case Encoding::gb18030:
    case Encoding::big5:
    case Encoding::euc_jp:
    case Encoding::iso_2022_jp:
    case Encoding::shift_jis:
    case Encoding::euc_kr:
      return false;
    default:
      return true;
  }
}

// Owns one iconv descriptor, closed on destruction; a copy would close it twice. The output is
// UTF-32LE, four bytes per code point without a byte order mark, so a little-endian host can read
// it directly as char32_t.
class Converter {
 public:
  explicit Converter(const char* from) : cd_(iconv_open("UTF-32LE", from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  // iconv_open reports failure as -1, not as null.
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

// The upper half of a legacy single-byte encoding, as glibc maps it (its unmapped bytes
// decode to U+FFFD), computed once per encoding.
const HighHalf* iconv_high_half(Encoding e) {
  static std::mutex mutex;
  static std::map<Encoding, std::unique_ptr<HighHalf>> tables;
  // Held while the table is built, so two threads cannot fill one slot. The returned pointer
  // outlives the lock because a filled slot is never replaced or erased.
  std::lock_guard lock(mutex);
  auto& slot = tables[e];
  if (slot) return slot.get();
  Converter converter(iconv_name(e));
  // The slot stays empty on failure, so the next call tries again.
  if (!converter.ok()) return nullptr;
  auto table = std::make_unique<HighHalf>();
  for (int i = 0; i < 128; ++i) {
    char in = char(0x80 + i);
    char32_t out = 0;
    char* in_ptr = &in;
    std::size_t in_left = 1;
    char* out_ptr = reinterpret_cast<char*>(&out);
    std::size_t out_left = sizeof out;
    // Returns the converter to its initial state, so that no byte is affected by the one tried
    // before it.
    iconv(converter.get(), nullptr, nullptr, nullptr, nullptr);
    if (iconv(converter.get(), &in_ptr, &in_left, &out_ptr, &out_left) != std::size_t(-1) &&
        out_left == 0)
      (*table)[i] = out;
  }
  slot = std::move(table);
  return slot.get();
}

// Multi-byte legacy encodings through glibc: an invalid byte becomes U+FFFD and decoding
// goes on after it; a truncated sequence at the end becomes one U+FFFD.
std::string decode_with_iconv(std::string_view bytes, Encoding e) {
  Converter converter(iconv_name(e));
  // Without a converter for the encoding, the bytes are read as UTF-8 rather than dropped.
  if (!converter.ok()) return decode_utf8(bytes);
  std::string out;
  out.reserve(bytes.size() * 2);
  // iconv takes a non-const pointer but does not write to the input.
  char* in_ptr = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  char32_t buffer[1024];
  // iconv advances in_ptr and in_left itself, so each round resumes where the last one stopped. A
  // full buffer (E2BIG) is no error here: its contents are written out and the loop goes on.
  while (in_left > 0) {
    char* out_ptr = reinterpret_cast<char*>(buffer);
    std::size_t out_left = sizeof buffer;
    std::size_t rc = iconv(converter.get(), &in_ptr, &in_left, &out_ptr, &out_left);
    // errno is read before anything else runs, since the appends below may allocate and change it.
    int error = rc == std::size_t(-1) ? errno : 0;
    // Characters converted before an error are written first, which keeps the U+FFFD in its right
    // place.
    for (char32_t* c = buffer; reinterpret_cast<char*>(c) < out_ptr; ++c) append_utf8(out, *c);
    if (error == EILSEQ) {
      append_utf8(out, kReplacement);
      // iconv leaves in_ptr at the invalid input; without this step the loop would meet the same
      // byte forever.
      ++in_ptr;
      --in_left;
      // Clears shift state, so decoding resumes as at the start of a text.
      iconv(converter.get(), nullptr, nullptr, nullptr, nullptr);
    } else if (error == EINVAL) {
      append_utf8(out, kReplacement);
      break;
    } else if (error && error != E2BIG) {
      break;
    }
  }
  return out;
}

}  // namespace

std::string decode_text(std::string_view bytes, Encoding fallback) {
  Encoding encoding = fallback;
  // The mark is removed as well as obeyed, so it does not show up in the result as U+FEFF.
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    encoding = Encoding::utf8;
    bytes.remove_prefix(3);
  } else if (bytes.starts_with("\xFE\xFF")) {
    encoding = Encoding::utf16be;
    bytes.remove_prefix(2);
  } else if (bytes.starts_with("\xFF\xFE")) {
    encoding = Encoding::utf16le;
    bytes.remove_prefix(2);
  }
  switch (encoding) {
    case Encoding::utf8:
      return decode_utf8(bytes);
    case Encoding::utf16le:
      return decode_utf16(bytes, false);
    case Encoding::utf16be:
      return decode_utf16(bytes, true);
    case Encoding::windows_1252:
      return decode_single_byte(bytes, kWindows1252);
    case Encoding::windows_1251:
      return decode_single_byte(bytes, kWindows1251);
    case Encoding::x_user_defined:
      return decode_single_byte(bytes, kUserDefined);
    case Encoding::replacement:
      // The replacement decoder: any input at all is one error.
      return bytes.empty() ? std::string() : std::string("\xEF\xBF\xBD");
    default:
      break;
  }
  // What is left needs iconv, either once to fill a table or directly on the bytes.
  if (is_single_byte(encoding)) {
    if (const HighHalf* high = iconv_high_half(encoding)) return decode_single_byte(bytes, *high);
    return decode_utf8(bytes);
  }
  return decode_with_iconv(bytes, encoding);
}

}  // namespace vexo
