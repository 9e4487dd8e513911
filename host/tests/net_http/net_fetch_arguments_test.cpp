// net_fetch's refusals before any request: the argument, the URL and their order.
#include <gtest/gtest.h>

#include <string>

#include "support/http_test_net.hpp"

namespace vexo::testing {
namespace {

using nlohmann::json;

// Feeds net_fetch bad arguments and bad URLs and compares each refusal word for word. The tables
// pair an input with its exact text: fetch_args passes the whole argument object, so `request`
// itself can be missing or wrong, while fetch takes just the fields inside it. One Net serves the
// whole suite, built before the first test and deleted after the last, so a test must leave it
// usable for the next.
class NetFetchArguments : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { net_ = make_test_net().release(); }
  static void TearDownTestSuite() {
    delete net_;
    net_ = nullptr;
  }
  // A raw pointer that owns: release() hands the Net over at set-up, and tear-down has to delete
  // it.
  static inline Net* net_ = nullptr;
};

// Prefix for errors found while reading the argument. URL errors come without it, so the prefix
// tells at which stage a request was refused.
std::string wrapped(const std::string& reason) {
  return "invalid args `request` for command `net_fetch`: " + reason;
}

TEST_F(NetFetchArguments, MalformedRequestIsRefusedWithTheReadersText) {
  // A well-formed URL, so that a case fails for the one field it spoils.
  const json url = "http://127.0.0.1:9/";
  struct Case {
    const char* name;
    CommandArgs args;
    std::string text;
  };
  // Null is not treated alike everywhere: a null `method` counts as missing, but null `headers` is
  // a wrong type. For `timeoutMs`, -1 is an integer out of range and so an "invalid value", while
  // 1.5 and "20000" are an "invalid type".
  const Case cases[] = {
      {"no request", json::object(), wrapped("command net_fetch missing required key request")},
      {"bytes payload", RawBody{"{}", {}},
       wrapped("command net_fetch expected a value for key request but the IPC call used a "
               "bytes payload")},
      {"request not an object", json{{"request", "GET /"}},
       wrapped("invalid type: string \"GET /\", expected struct HttpRequest")},
      {"missing method", json{{"request", {{"url", url}}}}, wrapped("missing field `method`")},
      {"null method", json{{"request", {{"method", nullptr}, {"url", url}}}},
       wrapped("missing field `method`")},
      {"missing url", json{{"request", {{"method", "GET"}}}}, wrapped("missing field `url`")},
      {"method not text", json{{"request", {{"method", 5}, {"url", url}}}},
       wrapped("invalid type: integer `5`, expected a string")},
      {"url not text", json{{"request", {{"method", "GET"}, {"url", true}}}},
       wrapped("invalid type: boolean `true`, expected a string")},
      {"headers null", json{{"request", {{"method", "GET"}, {"url", url}, {"headers", nullptr}}}},
       wrapped("invalid type: null, expected a map")},
      {"headers a list",
       json{{"request", {{"method", "GET"}, {"url", url}, {"headers", json::array()}}}},
       wrapped("invalid type: sequence, expected a map")},
      {"header value not text",
       json{{"request", {{"method", "GET"}, {"url", url}, {"headers", {{"x-n", 1}}}}}},
       wrapped("invalid type: integer `1`, expected a string")},
      {"body not text",
       json{{"request", {{"method", "POST"}, {"url", url}, {"body", json::array()}}}},
       wrapped("invalid type: sequence, expected a string")},
      {"timeoutMs text",
       json{{"request", {{"method", "GET"}, {"url", url}, {"timeoutMs", "20000"}}}},
       wrapped("invalid type: string \"20000\", expected u64")},
      {"timeoutMs negative",
       json{{"request", {{"method", "GET"}, {"url", url}, {"timeoutMs", -1}}}},
       wrapped("invalid value: integer `-1`, expected u64")},
      {"timeoutMs fractional",
       json{{"request", {{"method", "GET"}, {"url", url}, {"timeoutMs", 1.5}}}},
       wrapped("invalid type: floating point `1.5`, expected u64")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto outcome = fetch_args(*net_, c.args);
    // Stops here if no answer came, since the checks below would then have nothing to compare.
    ASSERT_TRUE(outcome.answered);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.text, c.text);
  }
}

// A connection error instead of the "invalid args" prefix proves that the reader accepted the null
// `body`, the null `timeoutMs` and the unknown `extra`.
TEST_F(NetFetchArguments, UnknownFieldsAndNullOptionalsAreIgnored) {
  // Nothing listens on the discard port: the request gets as far as connecting.
  auto outcome = fetch(*net_, {{"method", "GET"},
                               {"url", "http://127.0.0.1:9/"},
                               {"body", nullptr},
                               {"timeoutMs", nullptr},
                               {"extra", {1, 2}}});
  EXPECT_EQ(outcome.text, "error sending request for url (http://127.0.0.1:9/)");
}

// These texts stand bare, without the argument prefix. The case with an empty method carries two
// faults, and getting the URL's text back shows which check runs first. Port 99999 fails because
// ports end at 65535.
TEST_F(NetFetchArguments, UrlIsCheckedFirstWithTheParsersText) {
  struct Case {
    std::string url, method, text;
  };
  const Case cases[] = {
      {"ftp://example.com/file", "GET", "unsupported scheme ftp"},
      {"example.com/path", "GET", "relative URL without a base"},
      {"http://", "GET", "empty host"},
      {"http://127.0.0.1:99999/", "GET", "invalid port number"},
      {"not a url", "", "relative URL without a base"},  // the URL's text wins over the method's
      {"mailto:someone@example.com", "GET", "unsupported scheme mailto"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto outcome = fetch(*net_, {{"method", c.method}, {"url", c.url}});
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.text, c.text);
  }
}

}  // namespace
}  // namespace vexo::testing
