/*
 * Runs the net_upload command against a loopback server and compares the request that arrived with
 * the arguments given. The command takes two forms: a raw body whose x-vexo- headers name the
 * target, and JSON with the data in base64. The answer is the HTTP status as a JSON number,
 * whatever it is, and a rejection means that no response was obtained. Tests of refused input also
 * check that the server saw no connection.
 */
#include <gtest/gtest.h>

#include "support/http_test_net.hpp"
#include "support/http_test_server.hpp"
#include "transfers/transfer_call.hpp"

namespace vexo::testing {
namespace {

// GoogleTest builds a new fixture for each test, so the server's request list and connection count
// start empty.
class NetUpload : public ::testing::Test {
 protected:
  std::unique_ptr<Net> net = make_test_net();
  // Declared before server, whose handler reads it for each request; a test sets it before it
  // calls upload.
  int answer_status = 200;
  HttpTestServer server{
      [this](const HttpTestRequest&) { return http_reply(answer_status, {}, "ignored body"); }};

  std::optional<RecordedAnswer> upload(CommandArgs args) {
    return run_transfer(*net, "net_upload", std::move(args));
  }
};

TEST_F(NetUpload, RawBodyGoesOutWithTheHeadersItNames) {
  struct Case {
    const char* label;
    std::vector<std::pair<std::string, std::string>> extra;
    std::string method;
    std::optional<std::string> content_type;
  };
  // Without x-vexo-method the upload is a PUT, and without a usable content type the header is
  // left out altogether instead of getting a default.
  const Case cases[] = {
      {"defaults", {}, "PUT", std::nullopt},
      {"content type", {{"x-vexo-content-type", "image/jpeg"}}, "PUT", "image/jpeg"},
      {"method", {{"x-vexo-method", "POST"}}, "POST", std::nullopt},
      {"non-ASCII content type is absent",
       {{"x-vexo-content-type", "t\xC3\xA9xt/plain"}},
       "PUT",
       std::nullopt},
  };
  // The length is given because the first byte is NUL, which would end a C string at once: three
  // escaped bytes and the seven of " binary" make 10.
  std::string bytes("\x00\x01\xFF binary", 10);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto headers = c.extra;
    headers.emplace_back("x-vexo-url", server.url("/put/here?sig=1"));
    auto answer = upload(raw_body(bytes, headers));
    ASSERT_TRUE(answer);
    ASSERT_TRUE(answer->is_json()) << (answer->is_reject() ? answer->rejection() : "");
    EXPECT_EQ(answer->json(), 200);
    // upload has returned the server's status by now, so the last recorded request is the one of
    // this case.
    auto seen = server.requests().back();
    EXPECT_EQ(seen.method, c.method);
    EXPECT_EQ(seen.target, "/put/here?sig=1");
    EXPECT_EQ(seen.body, bytes);
    EXPECT_EQ(seen.has_header("content-type"), c.content_type.has_value());
    if (c.content_type) EXPECT_EQ(seen.header("content-type"), *c.content_type);
  }
}

TEST_F(NetUpload, RawBodyForwardsThePresignedHeadersItCarries) {
  // A header named x-vexo-header-NAME goes out as NAME. The rows mix names that must arrive with
  // names that must be dropped without failing the upload.
  auto answer = upload(raw_body("signed", {{"x-vexo-url", server.url("/put")},
                                           {"x-vexo-content-type", "image/png"},
                                           {"x-vexo-header-x-amz-meta-owner", "u1"},
                                           {"x-vexo-header-cache-control", "no-store"},
                                           // Not a header name: dropped, the upload still goes.
                                           {"x-vexo-header-bad name", "1"},
                                           // Owned by the request itself.
                                           {"x-vexo-header-content-length", "1"},
                                           {"x-vexo-header-host", "elsewhere.test"},
                                           {"x-vexo-header-content-type", "text/plain"},
                                           // Outside the header text rule: absent.
                                           {"x-vexo-header-x-note", "caf\xC3\xA9"},
                                           // Not forwarded: only the prefixed ones are.
                                           {"x-amz-acl", "public-read"}}));
  ASSERT_TRUE(answer);
  ASSERT_TRUE(answer->is_json()) << (answer->is_reject() ? answer->rejection() : "");
  auto seen = server.requests().back();
  EXPECT_EQ(seen.body, "signed");
  EXPECT_EQ(seen.header("x-amz-meta-owner"), "u1");
  EXPECT_EQ(seen.header("cache-control"), "no-store");
  // The value of x-vexo-content-type wins over the prefixed content-type header.
  EXPECT_EQ(seen.header("content-type"), "image/png");
  // The true size of "signed", not the 1 passed in the prefixed header.
  EXPECT_EQ(seen.header("content-length"), "6");
  EXPECT_NE(seen.header("host"), "elsewhere.test");
  EXPECT_FALSE(seen.has_header("x-note"));
  EXPECT_FALSE(seen.has_header("x-amz-acl"));
  EXPECT_FALSE(seen.has_header("bad name"));
}

// Unlike a download, an upload does not turn 403 or 500 into a rejection; the caller gets the
// number and decides.
TEST_F(NetUpload, AnyStatusIsTheAnswer) {
  for (int status : {201, 403, 500}) {
    answer_status = status;
    auto answer = upload(raw_body("x", {{"x-vexo-url", server.url()}}));
    ASSERT_TRUE(answer);
    ASSERT_TRUE(answer->is_json());
    EXPECT_EQ(answer->json(), status);
  }
}

TEST_F(NetUpload, EmptyBodyIsSent) {
  auto answer = upload(raw_body("", {{"x-vexo-url", server.url()}}));
  ASSERT_TRUE(answer && answer->is_json());
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].body, "");
  // An empty body is announced with an explicit length of zero, not by leaving the header out.
  EXPECT_EQ(server.requests()[0].header("content-length"), "0");
}

TEST_F(NetUpload, RefusalsSendNothing) {
  struct Case {
    const char* label;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string text;
  };
  // A URL header with non-ASCII text counts as missing, while an empty one is present and fails as
  // a URL. The rows with a bad method point at port 9 and still expect the method's text, so the
  // method has to be checked before a connection is tried.
  const Case cases[] = {
      {"no url",
       {{"x-vexo-method", "POST"}, {"x-vexo-content-type", "a/b"}},
       "missing x-vexo-url header"},
      {"non-ASCII url", {{"x-vexo-url", "http://h\xC3\xA9.test/"}}, "missing x-vexo-url header"},
      {"empty url", {{"x-vexo-url", ""}}, "relative URL without a base"},
      {"ftp url", {{"x-vexo-url", "ftp://127.0.0.1/"}}, "unsupported scheme ftp"},
      {"bad method",
       {{"x-vexo-url", "http://127.0.0.1:9/"}, {"x-vexo-method", "PU T"}},
       "invalid HTTP method"},
      {"empty method",
       {{"x-vexo-url", "http://127.0.0.1:9/"}, {"x-vexo-method", ""}},
       "invalid HTTP method"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto answer = upload(raw_body("bytes", c.headers));
    ASSERT_TRUE(answer && answer->is_reject());
    EXPECT_EQ(answer->rejection(), c.text);
  }
  // Covers the whole table: none of the rows may have reached the server.
  EXPECT_EQ(server.connections(), 0);
}

TEST_F(NetUpload, JsonFormDecodesPaddedBase64) {
  struct Case {
    const char* label;
    nlohmann::json args;
    std::string method;
    std::string body;
    std::optional<std::string> content_type;
  };
  const std::string url = server.url("/j");
  // "YQ==" is 24 and 16 in base64 values; 24 * 4 + 16 / 16 gives 97, the letter a. Null for the
  // method means the default PUT, an extra key such as size is ignored, and contentType is matched
  // with its exact case. The array form gives url, method, content type and data in that order,
  // and its "+/8=" uses both symbols that differ in the URL-safe alphabet.
  const Case cases[] = {
      {"two pads", {{"url", url}, {"data", "YQ=="}}, "PUT", "a", std::nullopt},
      {"one pad, null method",
       {{"url", url}, {"method", nullptr}, {"data", "YWI="}, {"size", 2}},
       "PUT",
       "ab",
       std::nullopt},
      {"no pad, content type",
       {{"url", url}, {"method", "POST"}, {"contentType", "text/plain"}, {"data", "YWJj"}},
       "POST",
       "abc",
       "text/plain"},
      {"lower-case key is not the content type",
       {{"url", url}, {"contenttype", "text/plain"}, {"data", ""}},
       "PUT",
       "",
       std::nullopt},
      {"array form", nlohmann::json::array({url, nullptr, "a/b", "+/8="}), "PUT", "\xFB\xFF",
       "a/b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto answer = upload(c.args);
    ASSERT_TRUE(answer);
    ASSERT_TRUE(answer->is_json()) << (answer->is_reject() ? answer->rejection() : "");
    auto seen = server.requests().back();
    EXPECT_EQ(seen.method, c.method);
    EXPECT_EQ(seen.body, c.body);
    EXPECT_EQ(seen.has_header("content-type"), c.content_type.has_value());
    if (c.content_type) EXPECT_EQ(seen.header("content-type"), *c.content_type);
  }
}

TEST_F(NetUpload, JsonFormArgumentErrors) {
  const std::string url = server.url();
  struct Case {
    const char* label;
    nlohmann::json args;
    std::string text;
  };
  // Symbols are reported by their ASCII code: 45 is "-" and 61 is "=". In "YR==" the R is 17,
  // binary 010001; "a" would use just its top two bits, so the leftover 1 is an error at offset 1.
  // The last row has valid data, which leaves the URL as the reason for the refusal.
  const Case cases[] = {
      {"missing url", {{"data", "YQ=="}}, "missing field `url`"},
      {"missing data", {{"url", url}}, "missing field `data`"},
      {"url not text",
       {{"url", 5}, {"data", "YQ=="}},
       "invalid type: integer `5`, expected a string"},
      {"method not text",
       {{"url", url}, {"method", true}, {"data", "YQ=="}},
       "invalid type: boolean `true`, expected a string"},
      {"body not an object", "text", "invalid type: string \"text\", expected struct JsonUpload"},
      {"short array", nlohmann::json::array({url, nullptr, nullptr}),
       "invalid length 3, expected struct JsonUpload with 4 elements"},
      {"long array", nlohmann::json::array({url, nullptr, nullptr, "", 1}),
       "invalid length 5, expected struct JsonUpload with 4 elements"},
      {"missing padding",
       {{"url", url}, {"data", "YQ"}},
       "invalid base64 length 2: padded base64 comes in groups of four"},
      {"url-safe alphabet",
       {{"url", url}, {"data", "-_8="}},
       "invalid base64 symbol 45 at offset 0"},
      {"padding inside",
       {{"url", url}, {"data", "YQ==YQ=="}},
       "invalid base64 symbol 61 at offset 2"},
      {"non-zero trailing bits",
       {{"url", url}, {"data", "YR=="}},
       "invalid base64: non-zero trailing bits at offset 1"},
      {"data then bad url", {{"url", "ftp://x/"}, {"data", "YQ=="}}, "unsupported scheme ftp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto answer = upload(c.args);
    ASSERT_TRUE(answer && answer->is_reject());
    EXPECT_EQ(answer->rejection(), c.text);
  }
  // Most rows carry this server's real URL, so a request sent in spite of bad arguments would show
  // here.
  EXPECT_EQ(server.connections(), 0);
}

// Relies on nothing listening on loopback port 9. Without a response there is no status to return,
// so the answer is a rejection that names the URL.
TEST_F(NetUpload, TransportFailureIsTheClientsText) {
  auto answer = upload(raw_body("x", {{"x-vexo-url", "http://127.0.0.1:9/up"}}));
  ASSERT_TRUE(answer && answer->is_reject());
  EXPECT_EQ(answer->rejection(), "error sending request for url (http://127.0.0.1:9/up)");
}

}  // namespace
}  // namespace vexo::testing
