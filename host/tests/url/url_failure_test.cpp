// Which text each kind of refused URL reaches the page with.
#include "url/url_failure.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <string>

#include "url/url.hpp"

namespace vexo {
namespace {

TEST(UrlFailureText, EachReasonHasItsExactText) {
  const struct {
    UrlFailure failure;
    const char* text;
  } cases[] = {
      {UrlFailure::empty_host, "empty host"},
      {UrlFailure::invalid_idn, "invalid international domain name"},
      {UrlFailure::invalid_port, "invalid port number"},
      {UrlFailure::invalid_ipv4, "invalid IPv4 address"},
      {UrlFailure::invalid_ipv6, "invalid IPv6 address"},
      {UrlFailure::invalid_domain_character, "invalid domain character"},
      {UrlFailure::relative_without_base, "relative URL without a base"},
      {UrlFailure::relative_with_opaque_base, "relative URL with a cannot-be-a-base base"},
      // U+2019, the typographic apostrophe, as UTF-8.
      {UrlFailure::host_on_opaque_path,
       "a cannot-be-a-base URL doesn\xE2\x80\x99t have a host to set"},
      {UrlFailure::too_long, "URLs more than 4 GB are not supported"},
  };
  // Asks for the texts directly, without parsing, so a reason that no input below triggers, such
  // as host_on_opaque_path, is covered too.
  for (const auto& c : cases) EXPECT_EQ(url_failure_text(c.failure), c.text);
}

TEST(UrlFailureText, RefusedInputsGiveTheirReason) {
  const struct {
    const char* input;
    const char* text;
  } cases[] = {
      {"http://", "empty host"},
      {"https://user:pass@/", "empty host"},
      {"http://:80/", "empty host"},
      {"http://\xC2\xAD/", "empty host"},  // a soft hyphen, which IDNA maps to nothing
      {"http://xn--a.com/", "invalid international domain name"},
      {"http://a\xE2\x80\x8D"
       "b.com/",
       "invalid international domain name"},  // ZWJ
      {"http://xn--xn--a--gua.pt/", "invalid international domain name"},
      {"http://\u2615.\u05D0/", "invalid international domain name"},  // Bidi
      {"http://example.com:65536/", "invalid port number"},
      {"http://example.com:99999999999999999999/", "invalid port number"},
      {"http://example.com:8a/", "invalid port number"},
      {"sc://host:-1/", "invalid port number"},
      {"http://256.0.0.1/", "invalid IPv4 address"},
      {"http://1.2.3.4.5/", "invalid IPv4 address"},
      {"http://0x100000000/", "invalid IPv4 address"},
      {"http://1.2.3.09/", "invalid IPv4 address"},
      {"http://[::1/", "invalid IPv6 address"},
      {"http://[1::2::3]/", "invalid IPv6 address"},
      {"http://[::1.2.3]/", "invalid IPv6 address"},
      {"http://[1:2:3:4:5:6:7:8:9]/", "invalid IPv6 address"},
      {"sc://[g::]/", "invalid IPv6 address"},
      {"http://exa<mple.com/", "invalid domain character"},
      {"http://%zz.com/", "invalid domain character"},
      {"http://ex%00ample.com/", "invalid domain character"},
      {"sc://exa^mple/", "invalid domain character"},
      // What UTS #46 keeps or maps into the name is then judged like any other character.
      {"http://\u00FC%00.com/", "invalid domain character"},
      {"http://\u00FC\uFF0541.com/", "invalid domain character"},  // a full-width %
      {"http://\u00FC\uFF1C.com/", "invalid domain character"},    // a full-width <
      {"", "relative URL without a base"},
      {"example.com/path", "relative URL without a base"},
      {"//example.com/", "relative URL without a base"},
      {"  \t ", "relative URL without a base"},
  };
  for (const auto& c : cases) {
    const auto url = parse_url(c.input);
    // Ends the test at the first accepted input, since a result that holds a URL has no error to
    // compare.
    ASSERT_FALSE(url.ok()) << c.input << " accepted as " << url->href();
    EXPECT_EQ(url.error(), c.text) << c.input;
  }
}

TEST(UrlFailureText, RelativeInputOnAnOpaquePathBase) {
  const auto base = parse_url("mailto:someone@example.com");
  ASSERT_TRUE(base.ok());
  // The base is passed by address, so it must hold a URL, which the assertion above has made sure
  // of.
  const auto relative = parse_url("other", &*base);
  ASSERT_FALSE(relative.ok());
  EXPECT_EQ(relative.error(), "relative URL with a cannot-be-a-base base");
  // A fragment alone is the one thing such a base takes.
  const auto fragment = parse_url("#top", &*base);
  ASSERT_TRUE(fragment.ok()) << fragment.error();
  EXPECT_EQ(fragment->href(), "mailto:someone@example.com#top");
}

// Anonymous memory that is mapped but never touched: a view of more than 4 GiB costs nothing
// as long as the parser refuses it before reading.
class UntouchedMapping {
 public:
  // MAP_NORESERVE asks for no swap to be set aside, so that the mapping's size alone is less
  // likely to get it refused. PROT_READ is enough, as nothing here writes to the memory.
  explicit UntouchedMapping(std::size_t size)
      : size_(size),
        data_(mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0)) {}
  ~UntouchedMapping() {
    // A failed mmap left no range to unmap.
    if (data_ != MAP_FAILED) munmap(data_, size_);
  }
  // A copy would hold the same address, and both destructors would unmap it.
  UntouchedMapping(const UntouchedMapping&) = delete;
  UntouchedMapping& operator=(const UntouchedMapping&) = delete;
  // mmap reports failure as MAP_FAILED, not as a null pointer. Check this before using view(),
  // which does not.
  bool ok() const { return data_ != MAP_FAILED; }
  // The view does not own the bytes: it is valid only while this object lives.
  std::string_view view() const { return {static_cast<const char*>(data_), size_}; }

 private:
  std::size_t size_;
  void* data_;
};

TEST(UrlFailureText, InputOverFourGibibytesIsRefusedUnread) {
  // The size is 4294967297 bytes, one more than 4 GiB, and the shift needs a size_t wider than 32
  // bits. An input of exactly 4 GiB is not tested here.
  UntouchedMapping memory((std::size_t{1} << 32) + 1);
  ASSERT_TRUE(memory.ok());
  const auto url = parse_url(memory.view());
  ASSERT_FALSE(url.ok());
  EXPECT_EQ(url.error(), "URLs more than 4 GB are not supported");
}

}  // namespace
}  // namespace vexo
