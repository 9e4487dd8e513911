// The two pieces the URL parser adds on top of libidn2: Punycode decoding of A-labels and
// the Bidi rule judged over a whole name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "url/bidi_rule.hpp"
#include "url/punycode.hpp"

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

TEST(BidiRule, JudgesEveryLabelOfANameThatHoldsRightToLeftText) {
  struct Case {
    std::vector<std::u32string> labels;
    bool satisfies;
    const char* why;
  };
  const Case cases[] = {
      {{U"example", U"com"}, true, "no right-to-left text: nothing is judged"},
      {{U"0abc", U"com"}, true, "a digit first is fine where no label is right-to-left"},
      {{U"\u05D0\u05D1", U"com"}, true, "Hebrew beside Latin"},
      {{U"\u05D01"}, true, "a right-to-left label may end in a European digit"},
      {{U"\u05D0\u0661"}, true, "or in an Arabic-Indic one"},
      {{U"\u05D0", U""}, true, "the empty root label is not judged"},
      {{U"\u05D00\u0660"}, false, "European and Arabic-Indic digits in one label (rule 4)"},
      {{U"\u05D0a"}, false, "a left-to-right letter in a right-to-left label (rule 2)"},
      {{U"\u0661a"}, false, "an Arabic-Indic digit first (rule 1)"},
      {{U"0\u00E0", U"\u05D0"}, false, "a digit first in the left-to-right label (rule 1)"},
      {{U"1", U"\u05D0\u05D1"}, false, "an all-ASCII label is judged too"},
      {{U"a\u0661"}, false, "an Arabic-Indic digit in a left-to-right label (rule 5)"},
      {{U"\u05D0-"}, false, "a right-to-left label ending in a hyphen (rule 3)"},
      {{U"\u05D0\u05B0"}, true, "marks after the last letter are looked through (rule 3)"},
      {{U"a\u0300", U"\u05D0"}, true, "and in a left-to-right label (rule 6)"},
      {{U"\u0300"}, true, "a lone mark is not right-to-left text"},
  };
  for (const auto& c : cases) EXPECT_EQ(satisfies_bidi_rule(c.labels), c.satisfies) << c.why;
}

}  // namespace
}  // namespace vexo::url_detail
