/*
 * Runs the net_download command against a loopback HTTP server and checks the recorded answer. A
 * success has to be a BytesAnswer with the exact body, and a failure a rejection with an exact
 * text. The server handlers pick their reply from the request path, so one server covers several
 * cases in a test. The cases reach from an empty body to 50 MiB and to bodies around a configured
 * size limit.
 */
#include <gtest/gtest.h>

#include "support/http_test_net.hpp"
#include "support/http_test_server.hpp"
#include "support/pattern_bytes.hpp"
#include "transfers/transfer_call.hpp"

namespace vexo::testing {
namespace {

// Throws std::bad_variant_access when the answer holds something else, so the tests check the
// alternative first.
std::string bytes_of(const RecordedAnswer& answer) {
  return std::get<BytesAnswer>(answer.answer).bytes;
}

TEST(NetDownload, ReturnsTheExactBytes) {
  auto net = make_test_net();
  const std::string big = pattern_bytes(50u << 20);
  HttpTestServer server([&](const HttpTestRequest& r) {
    return http_reply(200, {}, r.target == "/empty" ? "" : big);
  });
  auto answer = run_transfer(*net, "net_download", nlohmann::json{{"url", server.url("/big")}});
  ASSERT_TRUE(answer);
  ASSERT_TRUE(std::holds_alternative<BytesAnswer>(answer->answer))
      << (answer->is_reject() ? answer->rejection() : "");
  // Compared inside EXPECT_TRUE, because EXPECT_EQ would try to print both 52428800-byte strings
  // on a mismatch.
  EXPECT_TRUE(bytes_of(*answer) == big);
  auto empty = run_transfer(*net, "net_download", nlohmann::json{{"url", server.url("/empty")}});
  // A body of zero bytes is still a successful bytes answer, not a rejection.
  ASSERT_TRUE(empty && std::holds_alternative<BytesAnswer>(empty->answer));
  EXPECT_EQ(bytes_of(*empty), "");
  for (const auto& request : server.requests()) {
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.body, "");
  }
}

TEST(NetDownload, Refusals) {
  auto net = make_test_net();
  HttpTestServer server([](const HttpTestRequest& r) {
    // The path carries the status: "/404" loses its slash and becomes 404.
    int status = std::stoi(r.target.substr(1));
    return http_reply(status, {}, "refusal body");
  });
  struct Case {
    nlohmann::json args;
    std::string text;
  };
  // Statuses outside success are rejected by code and reason phrase, without the reply's body. A
  // 302 is reported like an error, and 599, which has no standard phrase, gets a placeholder. The
  // later rows fail on the URL, the connection or the arguments and do not involve this server.
  const Case cases[] = {
      {{{"url", server.url("/404")}}, "HTTP 404 Not Found"},
      {{{"url", server.url("/503")}}, "HTTP 503 Service Unavailable"},
      {{{"url", server.url("/302")}}, "HTTP 302 Found"},
      {{{"url", server.url("/599")}}, "HTTP 599 <unknown status code>"},
      {{{"url", "ftp://127.0.0.1/x"}}, "unsupported scheme ftp"},
      {{{"url", "http://127.0.0.1:9/x"}}, "error sending request for url (http://127.0.0.1:9/x)"},
      {nlohmann::json::object(),
       "invalid args `url` for command `net_download`: command net_download missing required key "
       "url"},
      {{{"url", 1}},
       "invalid args `url` for command `net_download`: invalid type: integer `1`, expected a "
       "string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    auto answer = run_transfer(*net, "net_download", c.args);
    ASSERT_TRUE(answer && answer->is_reject());
    EXPECT_EQ(answer->rejection(), c.text);
  }
}

TEST(NetDownload, BodyAboveTheLimitIsRefused) {
  NetConfig config = test_net_config();
  // 1048576 bytes. The limit itself is allowed: "/at-limit" sends exactly that many and succeeds,
  // while "/over" sends 1048577 and is refused.
  config.download_max_bytes = 1 << 20;
  auto net = make_test_net(config);
  HttpTestServer server([](const HttpTestRequest& r) {
    if (r.target == "/at-limit") return http_reply(200, {}, std::string(1 << 20, 'a'));
    if (r.target == "/over") return http_reply(200, {}, std::string((1 << 20) + 1, 'a'));
    // No length announced: the size shows only while the body streams in.
    HttpTestReply reply;
    std::string chunk(64 * 1024, 'c');
    std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    std::string body;
    // Hexadecimal 10000 is 65536, the size of one chunk. Sixteen chunks reach the limit exactly
    // and the seventeenth passes it; all forty would make 2621440 bytes.
    for (int i = 0; i < 40; ++i) body += "10000\r\n" + chunk + "\r\n";
    reply.parts.push_back({std::chrono::milliseconds(0), head + body + "0\r\n\r\n"});
    return reply;
  });
  auto at_limit =
      run_transfer(*net, "net_download", nlohmann::json{{"url", server.url("/at-limit")}});
  ASSERT_TRUE(at_limit && std::holds_alternative<BytesAnswer>(at_limit->answer));
  EXPECT_EQ(bytes_of(*at_limit).size(), 1u << 20);
  // Both ways of going over must give the same text, whether the length was announced or not.
  for (const char* path : {"/over", "/chunked"}) {
    SCOPED_TRACE(path);
    auto answer = run_transfer(*net, "net_download", nlohmann::json{{"url", server.url(path)}});
    ASSERT_TRUE(answer && answer->is_reject());
    EXPECT_EQ(answer->rejection(),
              "response body exceeds the download limit of 1048576 bytes for url (" +
                  server.url(path) + ")");
  }
}

}  // namespace
}  // namespace vexo::testing
