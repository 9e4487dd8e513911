/*
 * Decides whether the labels of a domain name mix writing directions in an allowed way. A first
 * pass over all labels looks for a right-to-left character; without one the name passes at once.
 * Otherwise each non-empty label is judged on its own by its first character, the classes it holds
 * and its ending, and one failing label refuses the whole name.
 */
#include "url/bidi_rule.hpp"

#include <unicode/uchar.h>

#include <algorithm>

namespace vexo::url_detail {
namespace {

UCharDirection bidi_class(char32_t c) { return u_charDirection(UChar32(c)); }

// Arabic-Indic digits count here, so a digit alone makes the name subject to the rule, although no
// label may begin with one.
bool is_rtl(UCharDirection d) {
  return d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC || d == U_ARABIC_NUMBER;
}

bool one_of(UCharDirection d, std::initializer_list<UCharDirection> set) {
  return std::find(set.begin(), set.end(), d) != set.end();
}

// The label must not be empty, since its first character is read at once; that character sets the
// direction for all later checks.
bool label_satisfies(const std::u32string& label) {
  const UCharDirection first = bidi_class(label.front());
  // 1. The first character is L, R or AL.
  const bool rtl = first == U_RIGHT_TO_LEFT || first == U_RIGHT_TO_LEFT_ARABIC;
  // A leading digit is neither direction, so "1a" fails here.
  if (!rtl && first != U_LEFT_TO_RIGHT) return false;

  bool has_en = false, has_an = false;
  for (char32_t c : label) {
    const UCharDirection d = bidi_class(c);
    has_en = has_en || d == U_EUROPEAN_NUMBER;
    has_an = has_an || d == U_ARABIC_NUMBER;
    // 2. and 5. The classes a label of its direction may hold.
    const bool allowed =
        rtl ? one_of(d, {U_RIGHT_TO_LEFT, U_RIGHT_TO_LEFT_ARABIC, U_ARABIC_NUMBER,
                         U_EUROPEAN_NUMBER, U_EUROPEAN_NUMBER_SEPARATOR,
                         U_EUROPEAN_NUMBER_TERMINATOR, U_COMMON_NUMBER_SEPARATOR, U_OTHER_NEUTRAL,
                         U_BOUNDARY_NEUTRAL, U_DIR_NON_SPACING_MARK})
            : one_of(d, {U_LEFT_TO_RIGHT, U_EUROPEAN_NUMBER, U_EUROPEAN_NUMBER_SEPARATOR,
                         U_EUROPEAN_NUMBER_TERMINATOR, U_COMMON_NUMBER_SEPARATOR, U_OTHER_NEUTRAL,
                         U_BOUNDARY_NEUTRAL, U_DIR_NON_SPACING_MARK});
    if (!allowed) return false;
  }
  // 4. European and Arabic-Indic digits never meet in a right-to-left label.
  if (rtl && has_en && has_an) return false;

  // 3. and 6. The last character that is not NSM ends the label properly.
  auto last = std::find_if(label.rbegin(), label.rend(),
                           [](char32_t c) { return bidi_class(c) != U_DIR_NON_SPACING_MARK; });
  if (last == label.rend()) return false;
  // Trailing combining marks are skipped to find this character. In a left-to-right label "a1"
  // ends in a European digit and passes, while "a-" ends in a separator and fails.
  const UCharDirection end = bidi_class(*last);
  return rtl ? one_of(end,
                      {U_RIGHT_TO_LEFT, U_RIGHT_TO_LEFT_ARABIC, U_EUROPEAN_NUMBER, U_ARABIC_NUMBER})
             : one_of(end, {U_LEFT_TO_RIGHT, U_EUROPEAN_NUMBER});
}

}  // namespace

// The result for a label depends on its neighbours: "1a.com" passes by itself, but adding a Hebrew
// label to the name makes "1a" fail.
bool satisfies_bidi_rule(const std::vector<std::u32string>& labels) {
  const bool bidi_domain = std::any_of(labels.begin(), labels.end(), [](const auto& label) {
    return std::any_of(label.begin(), label.end(),
                       [](char32_t c) { return is_rtl(bidi_class(c)); });
  });
  if (!bidi_domain) return true;
  // Skipping empty labels, such as the one after a trailing dot, also keeps label_satisfies from
  // reading a character that is not there.
  return std::all_of(labels.begin(), labels.end(),
                     [](const auto& label) { return label.empty() || label_satisfies(label); });
}

}  // namespace vexo::url_detail
