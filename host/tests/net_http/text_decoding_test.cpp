// The charset rule's parts: labels, MIME parameters and the decoders.
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "net/http/text/encoding.hpp"
#include "net/http/text/mime_charset.hpp"

namespace vexo {
namespace {

// U+FFFD, the replacement character, written as its three UTF-8 bytes.
const std::string kFffd = "\xEF\xBF\xBD";

TEST(EncodingLabels, ResolveLikeTheEncodingStandard) {
  struct Case {
    const char* label;
    std::optional<Encoding> encoding;
  };
  // Labels match after outer white space is trimmed and without regard to case, but only as whole
  // known names: latin1 is one, latin-1 is not. Some names lead to a wider encoding than they say,
  // such as us-ascii to windows_1252 and gb2312 to gbk, and utf-16 without a byte order means
  // little-endian.
  const Case cases[] = {
      {"utf-8", Encoding::utf8},
      {"  UTF8\t", Encoding::utf8},
      {"latin1", Encoding::windows_1252},
      {"ISO-8859-1", Encoding::windows_1252},
      {"us-ascii", Encoding::windows_1252},
      {"windows-1251", Encoding::windows_1251},
      {"CP1251", Encoding::windows_1251},
      {"utf-16", Encoding::utf16le},
      {"UTF-16BE", Encoding::utf16be},
      {"iso-8859-9", Encoding::windows_1254},
      {"koi8-r", Encoding::koi8_r},
      {"gb2312", Encoding::gbk},
      {"shift_jis", Encoding::shift_jis},
      {"iso-2022-kr", Encoding::replacement},
      {"x-user-defined", Encoding::x_user_defined},
      {"utf-32", std::nullopt},
      {"latin-1", std::nullopt},
      {"", std::nullopt},
      {"utf 8", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(encoding_for_label(c.label), c.encoding);
  }
}

TEST(MimeCharset, TakesTheFirstCharsetOfAValidMimeType) {
  struct Case {
    const char* value;
    std::optional<std::string> charset;
  };
  // A malformed type/subtype gives no charset even when a parameter names one. Of two charsets the
  // first wins, an empty one counts as none, and a quoted value loses its quotes and has its
  // backslash escapes undone. Upper and lower case are kept as written, since the label lookup
  // ignores case anyway.
  const Case cases[] = {
      {"text/plain; charset=windows-1251", "windows-1251"},
      {"text/plain;charset=\"UTF-16\"", "UTF-16"},
      {"text/plain; CHARSET=koi8-r ; x=1", "koi8-r"},
      {"text/plain; charset=a; charset=b", "a"},
      {"text/plain; format=flowed; charset=latin1", "latin1"},
      {"text/plain; charset=\"quo\\\"ted\"", "quo\"ted"},
      {"text/plain", std::nullopt},
      {"text/plain; charset=", std::nullopt},
      {"text; charset=utf-8", std::nullopt},
      {"te xt/plain; charset=utf-8", std::nullopt},
      {"/plain; charset=utf-8", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(mime_charset(c.value), c.charset);
  }
}

TEST(DecodeText, Utf8ReplacesEachMaximalInvalidSubpart) {
  struct Case {
    std::string bytes, text;
  };
  // The number of replacements matters. In E2 82 x the first two bytes are a valid start, so
  // together they give one U+FFFD and the x survives. In ED A0 80 the second byte cannot follow
  // ED, so no byte joins another and three replacements come out.
  const Case cases[] = {
      {"plain", "plain"},
      {"\xC3\xA9", "é"},
      {"\xF0\x9F\x98\x80", "😀"},
      {"\xFF", kFffd},
      {"\xC3", kFffd},                                      // truncated at the end
      {"\xE2\x82x", kFffd + "x"},                           // truncated mid-text: one U+FFFD
      {"\xC0\xAF", kFffd + kFffd},                          // overlong: each byte
      {"\xED\xA0\x80", kFffd + kFffd + kFffd},              // a surrogate
      {"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},  // above U+10FFFF
      {"\xEF\xBB\xBF"
       "bom",
       "bom"},
      {"\xEF\xBB\xBF\xEF\xBB\xBF", "\xEF\xBB\xBF"},  // only the first mark is dropped
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(decode_text(c.bytes, Encoding::utf8), c.text);
  }
}

TEST(DecodeText, Utf16BothOrdersWithSurrogatesAndErrors) {
  using namespace std::string_literals;
  // The s suffix keeps the NUL bytes: a plain literal turned into a string would end at the first
  // one.
  EXPECT_EQ(decode_text("h\0i\0"s, Encoding::utf16le), "hi");
  EXPECT_EQ(decode_text("\0h\0i"s, Encoding::utf16be), "hi");
  // The little-endian units D83D and DE00 form a pair: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
  EXPECT_EQ(decode_text("\x3D\xD8\x00\xDE"s, Encoding::utf16le), "😀");
  // Only the unpaired unit is replaced; the h that was read as a possible trail still has to be
  // decoded on its own.
  EXPECT_EQ(decode_text("\x3D\xD8h\0"s, Encoding::utf16le), kFffd + "h");  // lone lead
  EXPECT_EQ(decode_text("\x00\xDEh\0"s, Encoding::utf16le), kFffd + "h");  // lone trail
  EXPECT_EQ(decode_text("h\0i"s, Encoding::utf16le), "h" + kFffd);         // odd byte
  // A byte-order mark overrides whatever the label said, and is dropped.
  EXPECT_EQ(decode_text("\xFE\xFF\x04\x42"s, Encoding::windows_1252), "т");
  EXPECT_EQ(decode_text("\xFF\xFE\x42\x04"s, Encoding::utf16be), "т");
  EXPECT_EQ(decode_text("\xEF\xBB\xBF\xC3\xA9"s, Encoding::utf16le), "é");
}

TEST(DecodeText, SingleByteEncodings) {
  EXPECT_EQ(decode_text("\xCF\xF0\xE8\xE2\xE5\xF2", Encoding::windows_1251), "Привет");
  EXPECT_EQ(decode_text("\xA8\xB8\x88\xB9", Encoding::windows_1251), "Ёё€№");
  // windows-1252 assigns no printable character to 0x81 and 0x8D; they must come out as the
  // control characters U+0081 and U+008D and not as U+FFFD.
  EXPECT_EQ(decode_text("\x80\x81\x8D\x9F\xE9\xFF", Encoding::windows_1252), "€\u0081\u008DŸéÿ");
  EXPECT_EQ(decode_text("\xF0\xD2\xC9\xD7\xC5\xD4", Encoding::koi8_r), "Привет");
  // Bytes from 0x80 up move to a private-use range, 0xF780 + (byte - 0x80), so 0xFF becomes
  // U+F7FF.
  EXPECT_EQ(decode_text("\x41\x80\xFF", Encoding::x_user_defined), "A\uF780\uF7FF");
  // Non-empty input becomes a single U+FFFD whatever its length, and empty input stays empty.
  EXPECT_EQ(decode_text("anything", Encoding::replacement), kFffd);
  EXPECT_EQ(decode_text("", Encoding::replacement), "");
}

TEST(DecodeText, MultiByteLegacyEncodings) {
  EXPECT_EQ(decode_text("\xC4\xE3\xBA\xC3", Encoding::gbk), "你好");
  EXPECT_EQ(decode_text("\x82\xB1\x82\xF1", Encoding::shift_jis), "こん");
  EXPECT_EQ(decode_text("\xC4\xE3\xFF\xBA\xC3", Encoding::gbk).find(kFffd) != std::string::npos,
            true);
}

// Our own tables for the two encodings that must be exact agree with glibc wherever
// glibc maps the byte at all.
TEST(DecodeText, WindowsTablesAgreeWithIconv) {
  for (auto [name, encoding] :
       {std::pair{"CP1251", Encoding::windows_1251}, std::pair{"CP1252", Encoding::windows_1252}}) {
    SCOPED_TRACE(name);
    iconv_t cd = iconv_open("UTF-8", name);
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    for (int b = 0x80; b <= 0xFF; ++b) {
      char in = char(b);
      char out[8];
      // iconv advances these pointers and lowers the counts, so they are set afresh for each byte;
      // afterwards out_ptr marks the end of the output.
      char* in_ptr = &in;
      char* out_ptr = out;
      std::size_t in_left = 1, out_left = sizeof out;
      // Null buffers put the converter back in its initial state, so an error on one byte cannot
      // affect the next.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      // A byte that glibc cannot map is skipped and so stays unchecked here.
      if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) == std::size_t(-1)) continue;
      EXPECT_EQ(decode_text(std::string(1, char(b)), encoding), std::string(out, out_ptr)) << b;
    }
    iconv_close(cd);
  }
}

}  // namespace
}  // namespace vexo
