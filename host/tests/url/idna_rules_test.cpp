// Domain to ASCII as the URL Standard sets UTS #46 up, and the Punycode decoding behind its
// own check of A-labels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "url/domain_to_ascii.hpp"
#include "url/punycode.hpp"
#include "url/utf8.hpp"

namespace vexo::url_detail {
namespace {

TEST(Punycode, DecodesTheReferenceSamples) {
  struct Case {
    const char* encoded;
    std::u32string decoded;
  };
  const Case cases[] = {
      // RFC 3492, section 7.1 (A) and (B).
      {"egbpdaj6bu4bxfgehfvwxn",
       U"\u0644\u064A\u0647\u0645\u0627\u0628\u062A\u0643\u0644\u0645\u0648\u0634\u0639\u0631"
       U"\u0628\u064A\u061F"},
      {"ihqwcrb4cv8a8dqg056pqjye", U"\u4ED6\u4EEC\u4E3A\u4EC0\u4E48\u4E0D\u8BF4\u4E2D\u6587"},
      {"bcher-kva", U"b\u00FCcher"},
      {"BCHER-KVA", U"B\u00FCCHER"},  // digits are read without regard to case, basics as given
      {"tda", U"\u00FC"},
      {"6a", U"\u00A0"},
      {"z1g", U"\u2100"},
      {"ls8h", U"\U0001F4A9"},
      {"ss-", U"ss"},
      {"dn32g", U"\U0010FFFF"},
      {"", U""},
      {"-", U""},
  };
  for (const auto& c : cases) {
    auto decoded = punycode_decode(c.encoded);
    ASSERT_TRUE(decoded.has_value()) << c.encoded;
    EXPECT_EQ(*decoded, c.decoded) << c.encoded;
  }
}

TEST(Punycode, RefusesWhatIsNoPunycode) {
  for (const char* bad : {
           "a!",                 // not a Punycode digit
           "zzzzzz",             // the input ends in the middle of a number
           "a-9",                // the same after a basic part
           "\xC3\xBC-tda",       // a basic part that is not ASCII
           "99999999999999999",  // the number overflows
           "ib9b",               // a surrogate
           "dn32h",              // one past U+10FFFF ("dn32g" is U+10FFFF itself)
       }) {
    EXPECT_FALSE(punycode_decode(bad).has_value()) << bad;
  }
}

// Each name as UTF-8, and its ASCII form or the text it is refused with.
struct NameCase {
  const char* name;
  const char* ascii;  // null: refused
  const char* why;
};

void expect_names(const std::vector<NameCase>& cases) {
  for (const auto& c : cases) {
    const auto ascii = domain_to_ascii(decode_utf8(c.name));
    if (c.ascii) {
      EXPECT_TRUE(ascii.ok()) << c.why << ": " << ascii.error();
      if (ascii) EXPECT_EQ(*ascii, c.ascii) << c.why;
    } else {
      EXPECT_FALSE(ascii.ok()) << c.why << ": accepted as " << *ascii;
      if (!ascii) EXPECT_EQ(ascii.error(), "invalid international domain name") << c.why;
    }
  }
}

TEST(DomainToAscii, KeepsWhatTheUrlStandardTurnsOff) {
  expect_names({
      {"M\u00FCnchen.de", "xn--mnchen-3ya.de", "mapped, normalised and converted"},
      {"fa\u00DF.de", "xn--fa-hia.de", "nontransitional: sharp s stays"},
      {"XN--E1AFMKFD.\u0440\u0444", "xn--e1afmkfd.xn--p1ai", "a given A-label, lower-cased"},
      {"\u2615.us", "xn--53h.us", "symbols are valid in UTS #46"},
      {"xn--ls8h.la", "xn--ls8h.la", "and so as an A-label"},
      {"-m\u00FCnchen.de", "xn---mnchen-o2a.de", "CheckHyphens off: a leading hyphen"},
      {"m\u00FCnchen-.de", "xn--mnchen--n2a.de", "a trailing hyphen"},
      {"m\u00FC--nchen.de", "xn--m--nchen-65a.de", "hyphens in the third and fourth places"},
      {"\u00FC!.com", "xn--!-dha.com", "UseSTD3ASCIIRules off: punctuation in a converted label"},
      {"a..\u00FC.", "a..xn--tda.", "VerifyDnsLength off: empty labels"},
      {"exam\u00ADple.com", "example.com", "a soft hyphen maps to nothing"},
      {"a\u3002b\uFF0Ec\uFF61d", "a.b.c.d", "the other full stops"},
      {"\u0915\u094D\u200C\u0937.in", "xn--11b2ezcs70k.in",
       "a zero-width non-joiner after a virama (CheckJoiners)"},
      {"\uA7C1.com", "xn--m78a.com", "a code point of Unicode 14"},
  });
  std::string long_label;
  for (int i = 0; i < 70; ++i) long_label += "\u00FC";
  const auto ascii = domain_to_ascii(decode_utf8(long_label + ".com"));
  ASSERT_TRUE(ascii.ok()) << "VerifyDnsLength off: a label over 63 octets";
  EXPECT_EQ(ascii->size(), 4 + 72 + 4);
}

TEST(DomainToAscii, ANameThatGrowsManyTimesOverAsPunycode) {
  // Nine ideographs, five times: 49 UTF-16 units in, 164 characters out.
  const std::string label = "\u65E5\u672C\u8A9E\u4E2D\u6587\u6C49\u5B57\u6F22\u5B57";
  const std::string a_label = "xn--fiqu43aa445hnnaj7d4vpx0fe85e";
  std::string name = label, expected = a_label;
  for (int i = 0; i < 4; ++i) {
    name += "." + label;
    expected += "." + a_label;
  }
  const auto ascii = domain_to_ascii(decode_utf8(name));
  ASSERT_TRUE(ascii.ok()) << ascii.error();
  EXPECT_EQ(*ascii, expected);
}

TEST(DomainToAscii, RefusesWhatUts46Refuses) {
  expect_names({
      {"a\u200Db.com", nullptr, "a zero-width joiner out of context (CheckJoiners)"},
      {"a\u200Cb.com", nullptr, "a zero-width non-joiner out of context"},
      {"\uFFFD.com", nullptr, "a disallowed code point"},
      {"\u0301a.com", nullptr, "a label that starts with a combining mark"},
      {"xn--a.com", nullptr, "an A-label that is no Punycode"},
      {"xn--ss-", nullptr, "an A-label that decodes to ASCII"},
      {"xn--", nullptr, "an empty A-label"},
      {"xn--\u00FC", nullptr, "an A-label that is not ASCII"},
      {"xn--xn--a--gua.pt", nullptr, "an A-label that decodes to one starting with xn--"},
      {"xn--6a", nullptr, "an A-label whose code point UTS #46 would have mapped"},
  });
}

// The Bidi rule (RFC 5893, section 2) as CheckBidi applies it: once any label holds
// right-to-left text, every label is judged, left-to-right and all-ASCII ones included.
TEST(DomainToAscii, JudgesEveryLabelOfANameThatHoldsRightToLeftText) {
  expect_names({
      {"0abc.com", "0abc.com", "a digit first is fine where no label is right-to-left"},
      {"0\u00E0.com", "xn--0-sfa.com", "also in a label that needs converting"},
      {"\u05D0\u05D1.com", "xn--4dbc.com", "Hebrew beside Latin"},
      {"\u05D01", "xn--1-zhc", "a right-to-left label may end in a European digit"},
      {"\u05D0\u0661", "xn--4db40a", "or in an Arabic-Indic one"},
      {"\u05D0.", "xn--4db.", "the empty root label is not judged"},
      {"\u05D0\u05B0", "xn--7cb7d", "marks after the last letter are looked through"},
      {"a\u0300.\u05D0", "xn--0ca.xn--4db", "and in a left-to-right label"},
      {"\u05D00\u0660", nullptr, "European and Arabic-Indic digits in one label"},
      {"\u05D0a", nullptr, "a left-to-right letter in a right-to-left label"},
      {"\u0661a", nullptr, "an Arabic-Indic digit first"},
      {"0\u00E0.\u05D0", nullptr, "a digit first in the left-to-right label"},
      {"xn--0-sfa.xn--4db", nullptr, "the same when it comes as A-labels"},
      {"1.\u05D0\u05D1", nullptr, "an all-ASCII label is judged too"},
      {"a\u0661", nullptr, "an Arabic-Indic digit in a left-to-right label"},
      {"\u05D0-", nullptr, "a right-to-left label ending in a hyphen"},
      {"\u2615.\u05D0", nullptr, "a symbol first, beside a right-to-left label"},
  });
}

}  // namespace
}  // namespace vexo::url_detail
