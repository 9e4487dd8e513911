#include "url/domain_to_ascii.hpp"

#include <idn2.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "url/bidi_rule.hpp"
#include "url/punycode.hpp"
#include "url/url_failure.hpp"
#include "url/utf8.hpp"

namespace vexo::url_detail {
namespace {

char32_t ascii_lower(char32_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

bool is_ascii(std::u32string_view text) {
  for (char32_t c : text)
    if (c >= 0x80) return false;
  return true;
}

template <class Text>
bool starts_with_punycode_prefix(const Text& label) {
  return label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' &&
         label[2] == '-' && label[3] == '-';
}

// UTS #46 maps these four to U+002E, so they end a label as a full stop does.
bool is_label_separator(char32_t c) {
  return c == U'.' || c == U'\u3002' || c == U'\uFF0E' || c == U'\uFF61';
}

struct FreeDeleter {
  void operator()(char* p) const { std::free(p); }
};

Error refused(UrlFailure why) { return fail(std::string(url_failure_text(why))); }

Result<std::string> idna_to_ascii(std::u32string_view label) {
  const std::string input = encode_utf8(label);
  char* raw = nullptr;
  const int rc = idn2_to_ascii_8z(input.c_str(), &raw, IDN2_NONTRANSITIONAL);
  std::unique_ptr<char, FreeDeleter> output(raw);
  if (rc != IDN2_OK || !output) return refused(UrlFailure::invalid_idn);
  return std::string(output.get());
}

// A plain ASCII label only needs lower-casing (UseSTD3ASCIIRules and CheckHyphens are off).
// Everything else goes through libidn2 one label at a time, so that libidn2's own hyphen
// rules, which WHATWG turns off, never refuse a neighbouring ASCII label.
Result<std::string> label_to_ascii(std::u32string_view label) {
  if (!is_ascii(label)) return idna_to_ascii(label);
  std::string out;
  out.reserve(label.size());
  for (char32_t c : label) out.push_back(static_cast<char>(ascii_lower(c)));
  return out;
}

// The Unicode form of a label that came out of the mapping as an A-label, once it passes
// what UTS #46 asks of one: valid Punycode, decoding to something that is neither empty nor
// plain ASCII nor itself "xn--…", and a label that is valid as it stands — libidn2 gives
// back exactly this A-label for it, so nothing in it is mapped, unnormalised, disallowed or
// against its context rules (and the IDNA2008 refusals apply to it as to any other label).
Result<std::u32string> decode_a_label(const std::string& a_label) {
  auto decoded = punycode_decode(std::string_view(a_label).substr(4));
  if (!decoded || decoded->empty() || is_ascii(*decoded) || starts_with_punycode_prefix(*decoded))
    return refused(UrlFailure::invalid_idn);
  auto again = idna_to_ascii(*decoded);
  if (!again || *again != a_label) return refused(UrlFailure::invalid_idn);
  return std::move(decoded).value();
}

}  // namespace

Result<std::string> domain_to_ascii(std::u32string_view domain) {
  // libidn2 reads C strings; a NUL would silently cut the name short.
  if (domain.find(U'\0') != std::u32string_view::npos)
    return refused(UrlFailure::invalid_domain_character);
  std::string out;
  std::vector<std::u32string> unicode_labels;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= domain.size(); ++i) {
    if (i < domain.size() && !is_label_separator(domain[i])) continue;
    auto label = label_to_ascii(domain.substr(start, i - start));
    if (!label) return label;
    if (starts_with_punycode_prefix(*label)) {
      auto unicode = decode_a_label(*label);
      if (!unicode) return fail(unicode.error());
      unicode_labels.push_back(std::move(unicode).value());
    } else {
      unicode_labels.emplace_back(label->begin(), label->end());
    }
    out += *label;
    if (i < domain.size()) out.push_back('.');
    start = i + 1;
  }
  // CheckBidi: over the whole name, so a left-to-right label beside a right-to-left one is
  // judged too.
  if (!satisfies_bidi_rule(unicode_labels)) return refused(UrlFailure::invalid_idn);
  if (out.empty()) return refused(UrlFailure::empty_host);
  return out;
}

}  // namespace vexo::url_detail
