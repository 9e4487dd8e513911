/*
 * Checks the URL parser against tables of inputs and expected parts, so most new cases are one
 * more row. The tests cover the split into connection and request fields, the kind of host, and
 * the exact error text of refused URLs.
 */
#include "net/ws/ws_url.hpp"

#include <gtest/gtest.h>

namespace vexo {
namespace {

struct UrlCase {
  const char* url;
  bool tls;
  const char* host;
  std::uint16_t port;
  const char* host_header;
  const char* target;
};

TEST(ParseWsUrl, TakesHostPortAndRequestTargetFromTheParsedUrl) {
  // A missing path becomes "/", a query stays in the target and a fragment is dropped. Port 443 is
  // left out of the Host header under wss but kept under ws, whose default is 80.
  const UrlCase cases[] = {
      {"ws://chat.example/v1/ws", false, "chat.example", 80, "chat.example", "/v1/ws"},
      {"wss://chat.example/v1/ws", true, "chat.example", 443, "chat.example", "/v1/ws"},
      {"ws://chat.example", false, "chat.example", 80, "chat.example", "/"},
      {"ws://chat.example:9000/a?b=1&c#frag", false, "chat.example", 9000, "chat.example:9000",
       "/a?b=1&c"},
      // A default port written out is no port at all.
      {"wss://chat.example:443/", true, "chat.example", 443, "chat.example", "/"},
      {"ws://chat.example:443/", false, "chat.example", 443, "chat.example:443", "/"},
      // User information never reaches the Host header.
      {"ws://user:secret@chat.example/", false, "chat.example", 80, "chat.example", "/"},
      // Capitals in the scheme and host are normalised by the parser, and the request is
      // built from the parsed URL, so they connect like lower case.
      {"WSS://Chat.EXAMPLE/x", true, "chat.example", 443, "chat.example", "/x"},
      {"ws://[::1]:8080/", false, "[::1]", 8080, "[::1]:8080", "/"},
      {"ws://127.0.0.1:1/p%20q", false, "127.0.0.1", 1, "127.0.0.1:1", "/p%20q"},
  };
  for (const auto& c : cases) {
    auto target = parse_ws_url(c.url);
    // Stops the test before the dereferences below. The message is evaluated only when the
    // assertion fails, so error() is not called on a parsed result.
    ASSERT_TRUE(target) << c.url << ": " << target.error();
    EXPECT_EQ(target->tls, c.tls) << c.url;
    EXPECT_EQ(target->host, c.host) << c.url;
    EXPECT_EQ(target->port, c.port) << c.url;
    EXPECT_EQ(target->host_header, c.host_header) << c.url;
    EXPECT_EQ(target->target, c.target) << c.url;
  }
}

TEST(ParseWsUrl, KnowsWhatKindOfHostItIs) {
  EXPECT_EQ(parse_ws_url("ws://[::1]/")->host_kind, HostKind::ipv6);
  EXPECT_EQ(parse_ws_url("ws://127.0.0.1/")->host_kind, HostKind::ipv4);
  EXPECT_EQ(parse_ws_url("ws://localhost/")->host_kind, HostKind::domain);
}

// Error texts are matched exactly. The scheme in the message is lower-cased, as HTTPS gives
// "https", and 99999 fails because ports end at 65535.
TEST(ParseWsUrl, RefusesOtherSchemesAndUnparsableTextsWithTheirTexts) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://chat.example/", "unsupported scheme http"},
      {"HTTPS://chat.example/", "unsupported scheme https"},
      {"ftp://chat.example/", "unsupported scheme ftp"},
      {"wss://", "empty host"},
      {"ws://chat.example:99999/", "invalid port number"},
      {"/v1/ws", "relative URL without a base"},
  };
  for (const auto& [url, text] : cases) {
    auto target = parse_ws_url(url);
    ASSERT_FALSE(target) << url;
    EXPECT_EQ(target.error(), text) << url;
  }
}

}  // namespace
}  // namespace vexo
