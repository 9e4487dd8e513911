// net_fetch over TLS: HTTP/2 where the server offers it, HTTP/1.1 where it does not, and
// only the configured roots trusted.
#include <gtest/gtest.h>

#include <string>

#include "net/net_config.hpp"
#include "support/http2_test_server.hpp"
#include "support/http_test_net.hpp"
#include "support/http_test_server.hpp"

namespace vexo::testing {
namespace {

using nlohmann::json;

// The 10-second limit is far above what a local server needs, so only a real hang runs into it.
json get(const std::string& url) { return {{"method", "GET"}, {"url", url}, {"timeoutMs", 10000}}; }

// One Net and one HTTP/2 server serve the whole suite. They are made before the first test and
// deleted after the last, so a test may meet connections or state that earlier tests left in net_.
class NetFetchTls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    net_ = make_test_net().release();
    h2_ = new Http2TestServer();
  }
  static void TearDownTestSuite() {
    delete h2_;
    delete net_;
  }
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so the tests may call h2_->url
    // without checking the server again.
    ASSERT_TRUE(h2_->started()) << "the Node HTTP/2 test server did not start";
  }
  static inline Net* net_ = nullptr;
  static inline Http2TestServer* h2_ = nullptr;
};

TEST_F(NetFetchTls, Http2IsNegotiatedAndEveryStatusAnswered) {
  auto echo = fetch(*net_, get(h2_->url("/echo")));
  ASSERT_TRUE(echo.ok) << echo.text;
  EXPECT_EQ(json::parse(echo.body()).at("httpVersion"), "2.0");
  for (int status : {200, 204, 404, 500}) {
    SCOPED_TRACE(status);
    auto outcome = fetch(*net_, get(h2_->url("/status/" + std::to_string(status))));
    ASSERT_TRUE(outcome.ok) << outcome.text;
    EXPECT_EQ(outcome.status(), status);
    // A 204 answer carries no body, so an empty string is expected for it. An error status is
    // still an answered request: 404 must give ok with the body "status 404".
    EXPECT_EQ(outcome.body(), status == 204 ? "" : "status " + std::to_string(status));
  }
}

TEST_F(NetFetchTls, Http2LowerCaseMethodHeadersAndBodyGoOutAsWritten) {
  auto outcome = fetch(*net_, {{"method", "post"},
                               {"url", h2_->url("/echo")},
                               {"headers", {{"X-Vexo-Client", "desktop"}}},
                               {"body", "payload"},
                               {"timeoutMs", 10000}});
  ASSERT_TRUE(outcome.ok) << outcome.text;
  auto echoed = json::parse(outcome.body());
  // Method names are case-sensitive in HTTP, so "post" must not be turned into "POST".
  EXPECT_EQ(echoed.at("method"), "post");
  EXPECT_EQ(echoed.at("body"), "payload");
  // The echoed headers are one flat list in which each value follows its name, so the element
  // after the match is the value. The name is searched in lower case because HTTP/2 sends field
  // names that way, although the request says X-Vexo-Client.
  auto raw = echoed.at("headers").get<std::vector<std::string>>();
  auto found = std::find(raw.begin(), raw.end(), "x-vexo-client");
  ASSERT_NE(found, raw.end());
  EXPECT_EQ(*(found + 1), "desktop");
  EXPECT_EQ(std::find(raw.begin(), raw.end(), "content-type"), raw.end());
}

TEST_F(NetFetchTls, Http2HeaderAndCharsetRules) {
  auto headers = fetch(*net_, get(h2_->url("/headers")));
  ASSERT_TRUE(headers.ok) << headers.text;
  EXPECT_EQ(headers.headers().value("set-cookie", ""), "b=2");
  EXPECT_FALSE(headers.headers().contains("x-latin"));
  EXPECT_EQ(headers.headers().value("x-plain", ""), "plain value");

  // "Привет" in windows-1251, then the same bytes with no charset.
  auto cyrillic =
      fetch(*net_, get(h2_->url("/bytes?hex=cff0e8e2e5f2&type=text/plain;charset=windows-1251")));
  ASSERT_TRUE(cyrillic.ok) << cyrillic.text;
  EXPECT_EQ(cyrillic.body(), "Привет");
  // The bytes fe ff are the big-endian UTF-16 mark, which beats the latin1 label: the mark is
  // dropped and 04 42 is read as U+0442, a single Cyrillic letter.
  auto utf16 = fetch(*net_, get(h2_->url("/bytes?hex=feff0442&type=text/plain;charset=latin1")));
  ASSERT_TRUE(utf16.ok) << utf16.text;
  EXPECT_EQ(utf16.body(), "т");
}

TEST_F(NetFetchTls, Http2PerRequestTimeOut) {
  const std::string url = h2_->url("/slow?ms=3000");
  auto outcome = fetch(*net_, {{"method", "GET"}, {"url", url}, {"timeoutMs", 200}});
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.text, "error sending request for url (" + url + ")");
}

TEST_F(NetFetchTls, Http11OnlyServerIsReachedOverHttp11) {
  HttpTestServer server(
      [](const HttpTestRequest& request) {
        // Byte 0x80 is the euro sign in windows-1252 but invalid on its own in UTF-8, so the
        // expected "GET €" shows that the charset from the header was applied, even on a 404.
        return http_reply(404, {{"Content-Type", "text/plain; charset=windows-1252"}},
                          request.method + " \x80");
      },
      {.address = "127.0.0.1", .tls = true});
  auto outcome = fetch(*net_, get(server.url("/missing")));
  ASSERT_TRUE(outcome.ok) << outcome.text;
  EXPECT_EQ(outcome.status(), 404);
  EXPECT_EQ(outcome.body(), "GET €");
  // The test server reads HTTP/1.1 only: the request itself proves the protocol.
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(NetFetchTls, LocalhostNameIsVerifiedAgainstTheCertificate) {
  HttpTestServer server([](const HttpTestRequest&) { return http_reply(200, {}, "named"); },
                        {.address = "127.0.0.1", .tls = true});
  auto outcome = fetch(*net_, get("https://localhost:" + std::to_string(server.port()) + "/"));
  ASSERT_TRUE(outcome.ok) << outcome.text;
  EXPECT_EQ(outcome.body(), "named");
}

TEST(NetFetchTrust, OnlyTheEmbeddedRootsAreTrustedByDefault) {
  // The product's configuration: the test CA is not among the Mozilla roots.
  NetConfig config = test_net_config();
  config.extra_root_pems.clear();
  auto net = make_test_net(config);
  HttpTestServer server([](const HttpTestRequest&) { return http_reply(200); },
                        {.address = "127.0.0.1", .tls = true});
  const std::string url = server.url("/");
  auto outcome = fetch(*net, get(url));
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.text, "error sending request for url (" + url + ")");
  // The handshake has to fail before any HTTP data is sent, so the server must not have seen a
  // request.
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace vexo::testing
