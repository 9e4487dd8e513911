/*
 * Passes literal inputs to parse_http_url and checks the result, which holds either a parsed URL
 * or an error text. One table pins the serialised form of accepted http and https inputs, the
 * other the exact text of each refusal. Both read the value or the error only after ok() has said
 * which one is there.
 */
#include "net/http/parse_http_url.hpp"

#include <gtest/gtest.h>

namespace vexo {
namespace {

TEST(ParseHttpUrl, AcceptsHttpAndHttpsAsSerialised) {
  const struct {
    const char* input;
    const char* href;
  } cases[] = {
      {"HTTPS://Example.com", "https://example.com/"},
      {"Http://[::1]:3000/v1", "http://[::1]:3000/v1"},
      {"  http://a/b c\t ", "http://a/b%20c"},
      {"https://example.com:443/x?y#z", "https://example.com/x?y#z"},
      {"http:\\\\example.com\\a", "http://example.com/a"},
      {"https://пример.рф/", "https://xn--e1afmkfd.xn--p1ai/"},
  };
  for (const auto& c : cases) {
    const auto url = parse_http_url(c.input);
    ASSERT_TRUE(url.ok()) << c.input << ": " << url.error();
    EXPECT_EQ(url->href(), c.href) << c.input;
  }
  // An href match alone would not show that the stored parts are lower-cased too, so scheme and
  // host are read directly.
  const auto upper = parse_http_url("HTTPS://Example.com");
  ASSERT_TRUE(upper.ok());
  EXPECT_EQ(upper->scheme, "https");
  EXPECT_EQ(upper->host, "example.com");
}

TEST(ParseHttpUrl, RefusesOtherSchemesAndUnparsableText) {
  const struct {
    const char* input;
    const char* text;
  } cases[] = {
      {"ftp://example.com/", "unsupported scheme ftp"},
      {"FTP://example.com/", "unsupported scheme ftp"},
      {"wss://example.com/", "unsupported scheme wss"},
      {"file:///etc/passwd", "unsupported scheme file"},
      {"mailto:a@b.c", "unsupported scheme mailto"},
      {"http+x://a/", "unsupported scheme http+x"},
      {"example.com", "relative URL without a base"},
      {"example.com/path", "relative URL without a base"},
      // The parser's text comes first, whatever the scheme.
      {"ftp://a:99999/", "invalid port number"},
      {"http://a:99999/", "invalid port number"},
      {"https://", "empty host"},
      {"http://[::1/", "invalid IPv6 address"},
  };
  for (const auto& c : cases) {
    const auto url = parse_http_url(c.input);
    // The streamed href() runs only when the assertion fails, that is when there is a URL to read.
    ASSERT_FALSE(url.ok()) << c.input << " accepted as " << url->href();
    EXPECT_EQ(url.error(), c.text) << c.input;
  }
}

}  // namespace
}  // namespace vexo
