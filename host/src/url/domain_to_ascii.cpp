#include "url/domain_to_ascii.hpp"

#include <unicode/uidna.h>

#include <cstdint>
#include <limits>
#include <memory>

#include "url/punycode.hpp"
#include "url/url_failure.hpp"

namespace vexo::url_detail {
namespace {

constexpr std::uint32_t kOptions = UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                   UIDNA_NONTRANSITIONAL_TO_ASCII |
                                   UIDNA_NONTRANSITIONAL_TO_UNICODE;

// What CheckHyphens and VerifyDnsLength would refuse; the URL Standard turns both off.
constexpr std::uint32_t kIgnoredErrors =
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4 |
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;

struct IdnaCloser {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// An ICU IDNA instance is immutable once opened, so one serves every thread. Null when ICU's
// data cannot be loaded; every name that needs converting is then refused.
const UIDNA* uts46() {
  static const std::unique_ptr<UIDNA, IdnaCloser> instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UIDNA, IdnaCloser> idna(uidna_openUTS46(kOptions, &status));
    if (U_FAILURE(status)) idna.reset();
    return idna;
  }();
  return instance.get();
}

char32_t ascii_lower(char32_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

template <class Text>
bool starts_with_punycode_prefix(const Text& label) {
  return label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' &&
         label[2] == '-' && label[3] == '-';
}

// Calls `each` with every label of a name split strictly on U+002E; stops at the first false.
template <class Text, class Each>
bool every_label(Text name, Each each) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = name.find('.', start);
    if (!each(name.substr(start, dot == Text::npos ? dot : dot - start))) return false;
    if (dot == Text::npos) return true;
    start = dot + 1;
  }
}

// The URL Standard's shortcut: an ASCII name none of whose labels starts with "xn--" comes
// out of UTS #46 lower-cased and otherwise unchanged.
bool is_plain_ascii(std::u32string_view domain) {
  for (char32_t c : domain)
    if (c >= 0x80) return false;
  return every_label(domain,
                     [](std::u32string_view label) { return !starts_with_punycode_prefix(label); });
}

std::string ascii_lowered(std::u32string_view domain) {
  std::string out;
  out.reserve(domain.size());
  for (char32_t c : domain) out.push_back(static_cast<char>(ascii_lower(c)));
  return out;
}

std::u16string to_utf16(std::u32string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    if (c < 0x10000) {
      out.push_back(static_cast<char16_t>(c));
    } else {
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    }
  }
  return out;
}

// UTS #46 with CheckHyphens off still asks that a decoded A-label not start with "xn--";
// ICU reports that only as the hyphen error the URL Standard ignores.
bool a_label_decodes_without_prefix(std::string_view label) {
  if (!starts_with_punycode_prefix(label)) return true;
  const auto decoded = punycode_decode(label.substr(4));
  return decoded && !starts_with_punycode_prefix(*decoded);
}

Error refused(UrlFailure why) { return fail(std::string(url_failure_text(why))); }

Result<std::string> uts46_to_ascii(std::u32string_view domain) {
  const UIDNA* idna = uts46();
  const std::u16string input = to_utf16(domain);
  if (!idna || input.size() > std::size_t(std::numeric_limits<std::int32_t>::max()))
    return refused(UrlFailure::invalid_idn);
  const auto length = static_cast<std::int32_t>(input.size());
  std::u16string output(input.size() + 16, u'\0');
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  UErrorCode status = U_ZERO_ERROR;
  std::int32_t written =
      uidna_nameToASCII(idna, input.data(), length, output.data(),
                        static_cast<std::int32_t>(output.size()), &info, &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    output.assign(static_cast<std::size_t>(written), u'\0');
    info = UIDNA_INFO_INITIALIZER;
    status = U_ZERO_ERROR;
    written = uidna_nameToASCII(idna, input.data(), length, output.data(), written, &info, &status);
  }
  if (U_FAILURE(status) || (info.errors & ~kIgnoredErrors) != 0)
    return refused(UrlFailure::invalid_idn);
  std::string out;
  out.reserve(static_cast<std::size_t>(written));
  for (std::int32_t i = 0; i < written; ++i) {
    // Without an error every label is ASCII; anything else is no answer.
    if (output[i] >= 0x80) return refused(UrlFailure::invalid_idn);
    out.push_back(static_cast<char>(output[i]));
  }
  if (!every_label(std::string_view(out), a_label_decodes_without_prefix))
    return refused(UrlFailure::invalid_idn);
  return out;
}

}  // namespace

Result<std::string> domain_to_ascii(std::u32string_view domain) {
  auto out =
      is_plain_ascii(domain) ? Result<std::string>(ascii_lowered(domain)) : uts46_to_ascii(domain);
  if (out && out->empty()) return refused(UrlFailure::empty_host);
  return out;
}

}  // namespace vexo::url_detail
