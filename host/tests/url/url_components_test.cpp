// The parts of a parsed URL that callers read besides href: host kind, port, userinfo,
// path segments, and present-but-empty versus absent query and fragment.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "url/url.hpp"

namespace vexo {
namespace {

TEST(UrlComponents, HostOfEachKind) {
  const struct {
    const char* input;
    HostKind kind;
    const char* host;
  } cases[] = {
      {"http://Example.COM./a", HostKind::domain, "example.com."},
      {"https://ПРИМЕР.рф/", HostKind::domain, "xn--e1afmkfd.xn--p1ai"},
      {"http://0x7f.1/", HostKind::ipv4, "127.0.0.1"},
      {"http://3232235777/", HostKind::ipv4, "192.168.1.1"},
      {"http://[0:0::1]/", HostKind::ipv6, "[::1]"},
      {"ws://[::ffff:192.168.1.1]/", HostKind::ipv6, "[::ffff:c0a8:101]"},
      {"sc://Host%41/", HostKind::opaque, "Host%41"},
      {"sc://ü/", HostKind::opaque, "%C3%BC"},
      {"sc://1.2.3.4/", HostKind::opaque, "1.2.3.4"},
      {"file:///x", HostKind::empty, ""},
      {"file://localhost/x", HostKind::empty, ""},
      {"sc:///x", HostKind::empty, ""},
  };
  for (const auto& c : cases) {
    const auto url = parse_url(c.input);
    ASSERT_TRUE(url.ok()) << c.input << ": " << url.error();
    // Rows of kind empty must pass this too: their host is present as an empty string, unlike the
    // URLs of the next test, which have none.
    ASSERT_TRUE(url->host.has_value()) << c.input;
    EXPECT_EQ(*url->host, c.host) << c.input;
    EXPECT_EQ(url->host_kind, c.kind) << c.input;
  }
}

TEST(UrlComponents, UrlsWithoutHost) {
  for (const char* input : {"mailto:a@b.c", "data:,x", "sc:/path", "javascript:void(0)"}) {
    const auto url = parse_url(input);
    ASSERT_TRUE(url.ok()) << input;
    EXPECT_FALSE(url->host.has_value()) << input;
  }
}

// The number is compared, not its spelling: 0080 is 80 and goes away under http, while 80 stays
// under https. Port 0 is a real value, so only nullopt can mean that none is stored.
TEST(UrlComponents, PortIsDroppedOnlyWhenDefaultForTheScheme) {
  const struct {
    const char* input;
    std::optional<std::uint16_t> port;
  } cases[] = {
      {"http://a:80/", std::nullopt},
      {"http://a:0080/", std::nullopt},
      {"https://a:443/", std::nullopt},
      {"ws://a:80/", std::nullopt},
      {"wss://a:443/", std::nullopt},
      {"ftp://a:21/", std::nullopt},
      {"https://a:80/", 80},
      {"http://a:443/", 443},
      {"sc://a:80/", 80},
      {"http://a:0/", 0},
      {"http://a:65535/", 65535},
      {"http://a:/", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto url = parse_url(c.input);
    ASSERT_TRUE(url.ok()) << c.input;
    EXPECT_EQ(url->port, c.port) << c.input;
  }
}

TEST(UrlComponents, UserinfoPathQueryAndFragment) {
  // The last @ before the host ends the userinfo and the first colon splits it, so the password is
  // p@ss:w, with its own @ and colon escaped. In the path, a single dot adds nothing, the double
  // dot removes b, and %2F is not decoded into a separator.
  const auto url = parse_url("HTTP://us er:p@ss:w@Host/a/./b/../c%2F?q=1#f g");
  ASSERT_TRUE(url.ok()) << url.error();
  EXPECT_EQ(url->scheme, "http");
  EXPECT_EQ(url->username, "us%20er");
  EXPECT_EQ(url->password, "p%40ss%3Aw");
  EXPECT_EQ(url->path, (std::vector<std::string>{"a", "c%2F"}));
  EXPECT_FALSE(url->has_opaque_path);
  EXPECT_EQ(url->pathname(), "/a/c%2F");
  EXPECT_EQ(url->query, "q=1");
  EXPECT_EQ(url->fragment, "f%20g");

  // With no slash after the scheme the path is one opaque string; its space stays as it is, and
  // the query is not part of pathname().
  const auto opaque = parse_url("mailto:a b?c");
  ASSERT_TRUE(opaque.ok());
  EXPECT_TRUE(opaque->has_opaque_path);
  EXPECT_EQ(opaque->pathname(), "a b");
}

TEST(UrlComponents, EmptyQueryAndFragmentDifferFromAbsentOnes) {
  const auto bare = parse_url("http://a/");
  const auto empty = parse_url("http://a/?#");
  ASSERT_TRUE(bare.ok() && empty.ok());
  EXPECT_FALSE(bare->query.has_value());
  EXPECT_FALSE(bare->fragment.has_value());
  // Comparing the optional with a string also fails when it holds no value, so this checks
  // presence as well.
  EXPECT_EQ(empty->query, "");
  EXPECT_EQ(empty->fragment, "");
  EXPECT_EQ(empty->href(), "http://a/?#");
}

// Expectations from Node's new URL(input, base).
TEST(UrlComponents, RelativeToABase) {
  const struct {
    const char* base;
    const char* input;
    const char* href;
  } cases[] = {
      {"http://a/b/c/d;p?q", "g", "http://a/b/c/g"},
      {"http://a/b/c/d;p?q", "../g", "http://a/b/g"},
      {"http://a/b/c/d;p?q", "../../../g", "http://a/g"},
      {"http://a/b/c/d;p?q", "//g", "http://g/"},
      {"http://a/b/c/d;p?q", "?y", "http://a/b/c/d;p?y"},
      {"http://a/b/c/d;p?q", "#s", "http://a/b/c/d;p?q#s"},
      {"http://a/b/c/d;p?q", "/./g", "http://a/g"},
      {"http://a/b/c/d;p?q", "", "http://a/b/c/d;p?q"},
      {"http://a/b/c/d;p?q", "\\g", "http://a/g"},
      {"http://a/b/c/d;p?q", "g:h", "g:h"},
      {"http://a/b/c/d;p?q", "http:g", "http://a/b/c/g"},
      {"http://a/b/c/d;p?q", "https:g", "https://g/"},
      {"file:///C:/a/b", "/x", "file:///C:/x"},
      {"file:///C:/a/b", "//h/x", "file://h/x"},
      {"file:///C:/a/b", "y", "file:///C:/a/y"},
      {"file:///C:/a/b", "..", "file:///C:/"},
      {"file:///C:/a/b", "?q", "file:///C:/a/b?q"},
      {"sc://h/a/b", "c", "sc://h/a/c"},
      {"sc://h/a/b", "/c", "sc://h/c"},
      {"sc://h/a/b", "//o/c", "sc://o/c"},
      {"mailto:x?y", "#f", "mailto:x?y#f"},
  };
  // For ../../../g the base loses its last segment, which leaves b and c; two steps up remove them
  // and the third finds nothing to remove. http:g shares the base's scheme and is relative, but
  // https:g does not, so g becomes its host.
  for (const auto& c : cases) {
    const auto base = parse_url(c.base);
    ASSERT_TRUE(base.ok()) << c.base;
    const auto url = parse_url(c.input, &*base);
    ASSERT_TRUE(url.ok()) << c.input << " on " << c.base << ": " << url.error();
    EXPECT_EQ(url->href(), c.href) << c.input << " on " << c.base;
  }
}

TEST(UrlComponents, MalformedUtf8CountsAsReplacementCharacter) {
  // A lone continuation byte and a truncated sequence, in the path and in the host.
  const auto path = parse_url("http://a/\x80x\xE2\x82");
  ASSERT_TRUE(path.ok());
  // The lone 0x80 becomes one U+FFFD, and the cut-off pair E2 82 becomes one more, not two. Each
  // is then percent-encoded as its UTF-8 bytes EF BF BD.
  EXPECT_EQ(path->href(), "http://a/%EF%BF%BDx%EF%BF%BD");
  const auto opaque_host = parse_url("sc://\xFF/");
  ASSERT_TRUE(opaque_host.ok());
  EXPECT_EQ(opaque_host->host, "%EF%BF%BD");
}

}  // namespace
}  // namespace vexo
