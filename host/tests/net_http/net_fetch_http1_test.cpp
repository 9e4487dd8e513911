// net_fetch against a loopback HTTP/1.1 server: what goes out, and what the page gets back.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "command/command_bodies.hpp"
#include "support/call_recorder.hpp"
#include "support/http_test_net.hpp"
#include "support/http_test_server.hpp"

namespace vexo::testing {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

// Runs net_fetch against small scripted servers on the loopback and checks both ends: the request
// the server recorded and the JSON answer or error text the caller receives. Each test starts its
// own server with a handler that builds the reply, sends one or more requests through the shared
// Net, then inspects the outcome and often the server's record. Error texts name the phase that
// failed: building, sending, following a redirect or reading the body. The Net lives for the whole
// suite, the servers only for a test or a loop pass.
class NetFetchHttp1 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { net_ = make_test_net().release(); }
  static void TearDownTestSuite() {
    delete net_;
    net_ = nullptr;
  }
  static Net& net() { return *net_; }
  static inline Net* net_ = nullptr;
};

// Builds the fields inside `request`, not the whole argument object, with an empty header map and
// no body or time-out.
json get(const std::string& url) {
  return {{"method", "GET"}, {"url", url}, {"headers", json::object()}};
}

// Error statuses must come back as successful outcomes, leaving the caller to judge them. The 301
// has no Location header, so it is returned as it is instead of being followed.
TEST_F(NetFetchHttp1, EveryStatusIsAnAnswerWithItsBody) {
  HttpTestServer server([](const HttpTestRequest& request) {
    // The path carries the wanted status: "/404" loses its slash and becomes 404. A path that is
    // not a number would make stoi throw.
    int status = std::stoi(request.target.substr(1));
    return http_reply(status, {{"Content-Type", "text/plain"}},
                      status == 204 ? "" : "body of " + std::to_string(status));
  });
  for (int status : {200, 201, 204, 301, 400, 401, 404, 418, 500, 503}) {
    SCOPED_TRACE(status);
    auto outcome = fetch(net(), get(server.url("/" + std::to_string(status))));
    ASSERT_TRUE(outcome.ok) << outcome.text;
    EXPECT_EQ(outcome.status(), status);
    EXPECT_EQ(outcome.body(), status == 204 ? "" : "body of " + std::to_string(status));
  }
}

// Compares the raw text, because parsing it would hide the order of the keys and any added spaces.
TEST_F(NetFetchHttp1, AnswerIsCompactJsonInStatusHeadersBodyOrder) {
  HttpTestServer server([](const HttpTestRequest&) {
    return http_reply(200, {{"X-A", "1"}}, "hi");
  });
  auto outcome = fetch(net(), get(server.url()));
  ASSERT_TRUE(outcome.ok) << outcome.text;
  // With position 0, rfind can match only at the start, so this is a "starts with" test.
  EXPECT_EQ(outcome.text.rfind("{\"status\":200,\"headers\":{", 0), 0u) << outcome.text;
  EXPECT_NE(outcome.text.find("},\"body\":\"hi\"}"), std::string::npos) << outcome.text;
}

// Names are folded to lower case before duplicates are settled, and a value with non-ASCII bytes
// is skipped as if it had not been sent. So Set-Cookie ends as "b=2", while X-Repeated keeps
// "usable" although another value follows it. Tabs and empty values count as usable.
TEST_F(NetFetchHttp1, HeaderRuleKeepsLastPlainAsciiValuePerLowerCaseName) {
  HttpTestServer server([](const HttpTestRequest&) {
    return http_reply(200,
                      {{"Content-Type", "text/plain"},
                       {"Set-Cookie", "a=1"},
                       {"Set-Cookie", "b=2"},
                       {"X-Utf8-Name", "caf\xC3\xA9.txt"},
                       {"X-Tabbed", "a\tb"},
                       {"X-Repeated", "usable"},
                       {"X-Repeated", "caf\xC3\xA9"},
                       {"X-MiXeD-CaSe", "kept"},
                       {"X-Empty", ""}},
                      "x");
  });
  auto outcome = fetch(net(), get(server.url()));
  ASSERT_TRUE(outcome.ok) << outcome.text;
  const auto& headers = outcome.headers();
  EXPECT_EQ(headers.value("set-cookie", ""), "b=2");
  EXPECT_FALSE(headers.contains("x-utf8-name"));
  EXPECT_EQ(headers.value("x-tabbed", ""), "a\tb");
  EXPECT_EQ(headers.value("x-repeated", ""), "usable");  // the later value is not usable
  EXPECT_EQ(headers.value("x-mixed-case", ""), "kept");
  EXPECT_TRUE(headers.contains("x-empty"));
  EXPECT_EQ(headers.value("content-type", ""), "text/plain");
  // The length of the one-byte body "x"; the header is not in the list above but still reaches the
  // page.
  EXPECT_EQ(headers.value("content-length", ""), "1");
  for (const auto& [name, value] : headers.items())
    for (char c : name) EXPECT_FALSE(c >= 'A' && c <= 'Z') << name;
}

// The charset rule end to end; the decoders themselves are tested in text_decoding_test.
TEST_F(NetFetchHttp1, BodyIsDecodedByTheAnswersCharset) {
  struct Case {
    const char* name;
    std::string content_type;  // empty: no content-type header
    std::string bytes;
    std::string text;
  };
  // Six bytes, one per letter. Read as UTF-8, each is a lead byte without its continuation, so the
  // second case expects six replacement characters.
  const std::string cp1251_privet = "\xCF\xF0\xE8\xE2\xE5\xF2";  // Привет
  const std::string fffd = "\xEF\xBF\xBD";
  // A byte order mark outranks the label, and the label outranks the UTF-8 default. A content-type
  // with non-ASCII bytes is dropped whole, so its windows-1251 label has no effect and C3 A9 reads
  // as "é". The UTF-16 text needs an explicit length of 6 because it contains NUL bytes, and the
  // malformed text is split in two so that "b" is not taken as a hex digit of \xFF.
  const Case cases[] = {
      {"windows-1251 label", "text/plain; charset=windows-1251", cp1251_privet, "Привет"},
      {"no charset is UTF-8", "text/plain", cp1251_privet, fffd + fffd + fffd + fffd + fffd + fffd},
      {"no content-type is UTF-8", "", "caf\xC3\xA9", "café"},
      {"latin1 is windows-1252", "text/html; charset=latin1", "\x80 caf\xE9", "€ café"},
      {"quoted upper-case label", "text/plain; charset=\"ISO-8859-1\"", "\x93q\x94", "“q”"},
      {"unknown label is UTF-8", "text/plain; charset=x-no-such", "\xC3\xA9", "é"},
      {"UTF-16 BOM beats the label", "text/plain; charset=windows-1251",
       std::string("\xFF\xFEh\0i\0", 6), "hi"},
      {"UTF-8 BOM is dropped", "application/json", "\xEF\xBB\xBF{}", "{}"},
      {"malformed UTF-8", "text/plain; charset=utf-8",
       "a\xFF"
       "b\xE2\x82",
       "a" + fffd + "b" + fffd},
      {"non-ASCII content-type is ignored", "text/plain; charset=windows-1251; x=\xC3\xA9",
       "\xC3\xA9", "é"},
      {"empty body", "text/plain; charset=utf-16le", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpTestServer server([&](const HttpTestRequest&) {
      RawHeaders headers;
      // Leaves the header out altogether, which is a different case from sending it with an empty
      // value.
      if (!c.content_type.empty()) headers.emplace_back("Content-Type", c.content_type);
      return http_reply(200, headers, c.bytes);
    });
    auto outcome = fetch(net(), get(server.url()));
    ASSERT_TRUE(outcome.ok) << outcome.text;
    EXPECT_EQ(outcome.body(), c.text);
  }
}

// Neither the case nor the word is altered: "get" stays in lower case and the uncommon "PURGE"
// passes. The server is shared by the loop, so the newest record belongs to the current method.
TEST_F(NetFetchHttp1, MethodGoesOutAsWritten) {
  HttpTestServer server([](const HttpTestRequest&) { return http_reply(200); });
  for (std::string method : {"GET", "get", "POST", "PUT", "DELETE", "PATCH", "OPTIONS", "PURGE"}) {
    SCOPED_TRACE(method);
    auto outcome = fetch(net(), {{"method", method}, {"url", server.url("/m")}});
    ASSERT_TRUE(outcome.ok) << outcome.text;
    ASSERT_FALSE(server.requests().empty());
    EXPECT_EQ(server.requests().back().method, method);
  }
}

// The head promises 1234 bytes that never come and the reply does not ask for a close. A client
// that waited for them would run into the 5000 ms limit and fail.
TEST_F(NetFetchHttp1, HeadAnswersWithoutWaitingForABody) {
  HttpTestServer server([](const HttpTestRequest&) {
    HttpTestReply reply;
    reply.parts.push_back({milliseconds(0), http_head(200, {{"X-Head", "yes"}}, 1234)});
    return reply;
  });
  auto outcome = fetch(net(), {{"method", "HEAD"}, {"url", server.url()}, {"timeoutMs", 5000}});
  ASSERT_TRUE(outcome.ok) << outcome.text;
  EXPECT_EQ(outcome.headers().value("x-head", ""), "yes");
  EXPECT_EQ(outcome.body(), "");
}

// The URL points to a live server, so only the method can be the cause of the refusal.
TEST_F(NetFetchHttp1, InvalidMethodsAreRefusedBeforeAnythingIsSent) {
  HttpTestServer server([](const HttpTestRequest&) { return http_reply(200); });
  for (std::string method : {"", "GE T", "GET\r\n", "GÉT", "(GET)"}) {
    SCOPED_TRACE(method);
    auto outcome = fetch(net(), {{"method", method}, {"url", server.url()}});
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.text, "invalid HTTP method");
  }
  // Counts connections rather than requests, which also rules out a connection opened before the
  // method was checked.
  EXPECT_EQ(server.connections(), 0);
}

// The body holds Cyrillic text and must arrive byte for byte. A header with an empty value must
// still be sent, not dropped.
TEST_F(NetFetchHttp1, HeadersAndBodyGoOutAsGiven) {
  HttpTestServer server([](const HttpTestRequest&) { return http_reply(200); });
  auto outcome = fetch(
      net(), {{"method", "POST"},
              {"url", server.url("/submit")},
              {"headers",
               {{"X-Vexo-Client", "desktop/1.0"}, {"Authorization", "Bearer t"}, {"X-Empty", ""}}},
              {"body", "{\"текст\":1}"}});
  ASSERT_TRUE(outcome.ok) << outcome.text;
  ASSERT_EQ(server.requests().size(), 1u);
  const auto sent = server.requests()[0];
  EXPECT_EQ(sent.body, "{\"текст\":1}");
  EXPECT_EQ(sent.header("x-vexo-client"), "desktop/1.0");
  EXPECT_EQ(sent.header("authorization"), "Bearer t");
  EXPECT_TRUE(sent.has_header("x-empty"));
  EXPECT_FALSE(sent.has_header("content-type"));  // none of our own for the body
  // An Expect header would ask the server for an interim reply before the body is sent.
  EXPECT_FALSE(sent.has_header("expect"));
  // The names were given with a capital "X-" and must go out with a small one; only these first
  // two characters are compared.
  for (const auto& [name, value] : sent.headers)
    if (name.rfind("x-", 0) == 0 || name.rfind("X-", 0) == 0) EXPECT_EQ(name.substr(0, 2), "x-");
}

// Counterpart of the test above: no content type is added for a body, but one given by the caller
// goes through unchanged.
TEST_F(NetFetchHttp1, CallersContentTypeIsKept) {
  HttpTestServer server([](const HttpTestRequest&) { return http_reply(200); });
  auto outcome = fetch(net(), {{"method", "PUT"},
                               {"url", server.url()},
                               {"headers", {{"Content-Type", "application/json"}}},
                               {"body", "{}"}});
  ASSERT_TRUE(outcome.ok) << outcome.text;
  EXPECT_EQ(server.requests().at(0).header("content-type"), "application/json");
}

// A single bad entry fails the whole request before it connects. The cases are a space in a name,
// a line break in a value, an empty name and a NUL in a value; the last needs its length of 3, or
// the string would end at "a".
TEST_F(NetFetchHttp1, InvalidHeaderIsTheClientsBuilderError) {
  HttpTestServer server([](const HttpTestRequest&) { return http_reply(200); });
  const std::string url = server.url("/b");
  const json bad_headers[] = {{{"bad name", "v"}},
                              {{"x-ok", "line\r\nbreak"}},
                              {{"", "v"}},
                              {{"x-nul", std::string("a\0b", 3)}}};
  for (const auto& headers : bad_headers) {
    SCOPED_TRACE(headers.dump());
    auto outcome = fetch(net(), {{"method", "GET"}, {"url", url}, {"headers", headers}});
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.text, "builder error for url (" + url + ")");
  }
  EXPECT_EQ(server.connections(), 0);
}

TEST_F(NetFetchHttp1, RefusedConnectionIsAnErrorSendingTheRequest) {
  std::string url;
  {
    // The server ends with this block while its URL lives on, leaving an address where nothing
    // listens any more.
    HttpTestServer gone([](const HttpTestRequest&) { return http_reply(200); });
    url = gone.url("/x");
  }
  auto outcome = fetch(net(), get(url));
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.text, "error sending request for url (" + url + ")");
}

// The server holds its answer back for 3000 ms. Limits of 0, 1 and 150 ms must all fail, so 0
// means no time at all rather than no limit. As no head has arrived by then, the error is one of
// sending.
TEST_F(NetFetchHttp1, RequestTimeOutReplacesTheDefault) {
  HttpTestServer server([](const HttpTestRequest&) {
    HttpTestReply reply = http_reply(200, {}, "late");
    reply.parts[0].delay = milliseconds(3000);
    return reply;
  });
  const std::string url = server.url("/slow");
  for (int timeout : {0, 1, 150}) {
    SCOPED_TRACE(timeout);
    auto started = std::chrono::steady_clock::now();
    auto outcome = fetch(net(), {{"method", "GET"}, {"url", url}, {"timeoutMs", timeout}});
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.text, "error sending request for url (" + url + ")");
    // It ended because of its own limit, long before the server's answer.
    EXPECT_LT(std::chrono::steady_clock::now() - started, milliseconds(2500));
  }
  // Shows that the slow answer itself is fine: 10000 ms outlasts the 3000 ms delay.
  auto outcome = fetch(net(), {{"method", "GET"}, {"url", url}, {"timeoutMs", 10000}});
  ASSERT_TRUE(outcome.ok) << outcome.text;
  EXPECT_EQ(outcome.body(), "late");
}

// The head and "half" arrive at once, 4 of the 10 promised bytes; the other 6 follow after 3000
// ms, far beyond the 300 ms limit. Once the head is in, the same time-out is reported as a body
// error instead of a sending error.
TEST_F(NetFetchHttp1, TimeOutWhileReadingTheBodyIsABodyError) {
  HttpTestServer server([](const HttpTestRequest&) {
    HttpTestReply reply;
    reply.parts.push_back({milliseconds(0), http_head(200, {}, 10) + "half"});
    reply.parts.push_back({milliseconds(3000), "of it!"});
    return reply;
  });
  const std::string url = server.url("/stall");
  auto outcome = fetch(net(), {{"method", "GET"}, {"url", url}, {"timeoutMs", 300}});
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.text, "request or response body error for url (" + url + ")");
}

// Only 5 of the 100 promised bytes arrive before the close. The caller gets an error, not the part
// that was read.
TEST_F(NetFetchHttp1, ConnectionClosedMidBodyIsABodyError) {
  HttpTestServer server([](const HttpTestRequest&) {
    HttpTestReply reply;
    reply.parts.push_back({milliseconds(0), http_head(200, {}, 100) + "short"});
    reply.close = true;
    return reply;
  });
  const std::string url = server.url("/cut");
  auto outcome = fetch(net(), get(url));
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.text, "request or response body error for url (" + url + ")");
}

// The request goes to the parsed form of the URL, not the written one: the upper-case scheme is
// accepted, "/a/./b/../c" folds to "/a/c" and the space becomes "%20".
TEST_F(NetFetchHttp1, SentToTheParsedUrlsSerialisation) {
  HttpTestServer server([](const HttpTestRequest&) { return http_reply(200); });
  const std::string written =
      "HTTP://127.0.0.1:" + std::to_string(server.port()) + "/a/./b/../c?q=a b";
  auto outcome = fetch(net(), get(written));
  ASSERT_TRUE(outcome.ok) << outcome.text;
  EXPECT_EQ(server.requests().at(0).target, "/a/c?q=a%20b");
}

TEST_F(NetFetchHttp1, RedirectsAreFollowed) {
  HttpTestServer server([](const HttpTestRequest& request) {
    if (request.target == "/moved") return http_reply(302, {{"Location", "/final"}}, "moved");
    if (request.target == "/see-other") return http_reply(303, {{"Location", "/final"}});
    if (request.target == "/temporary") return http_reply(307, {{"Location", "/final"}});
    if (request.target == "/loop") return http_reply(302, {{"Location", "/loop"}});
    // Echoes what reached the end of the redirect. "GET " with nothing after the space means that
    // the body was dropped along with the old method.
    return http_reply(200, {}, request.method + " " + request.body);
  });
  struct Case {
    std::string method, path, body;
    std::string answer;
  };
  const Case cases[] = {
      {"GET", "/moved", "", "GET "},
      {"POST", "/moved", "data", "GET "},           // 302 turns a POST into a GET
      {"PUT", "/see-other", "data", "GET "},        // 303 turns anything into a GET
      {"POST", "/temporary", "data", "POST data"},  // 307 keeps method and body
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.path);
    json request = {{"method", c.method}, {"url", server.url(c.path)}};
    // Leaves the field out for an empty body, so the plain GET case sends none.
    if (!c.body.empty()) request["body"] = c.body;
    auto outcome = fetch(net(), request);
    ASSERT_TRUE(outcome.ok) << outcome.text;
    EXPECT_EQ(outcome.status(), 200);
    EXPECT_EQ(outcome.body(), c.answer);
  }
  // "/loop" points back to itself, so only a limit on the client's side can end this request.
  auto looping = fetch(net(), get(server.url("/loop")));
  EXPECT_FALSE(looping.ok);
  EXPECT_EQ(looping.text, "error following redirect for url (" + server.url("/loop") + ")");
}

// The two servers listen on different ports, which is enough to make them different origins.
// Authorization must stay with the first, while the ordinary X-Keep header travels on.
TEST_F(NetFetchHttp1, CredentialsDoNotFollowARedirectToAnotherOrigin) {
  // Declared before the server whose handler refers to it, so it is also destroyed after that one.
  HttpTestServer other([](const HttpTestRequest&) { return http_reply(200); });
  HttpTestServer first([&](const HttpTestRequest&) {
    return http_reply(302, {{"Location", other.url("/landed")}});
  });
  auto outcome = fetch(net(), {{"method", "GET"},
                               {"url", first.url("/go")},
                               {"headers", {{"Authorization", "Bearer secret"}, {"X-Keep", "1"}}}});
  ASSERT_TRUE(outcome.ok) << outcome.text;
  ASSERT_EQ(other.requests().size(), 1u);
  EXPECT_FALSE(other.requests()[0].has_header("authorization"));
  EXPECT_EQ(other.requests()[0].header("x-keep"), "1");
  // Confirms that the credentials were really sent at first; otherwise their absence at the second
  // server would prove nothing.
  EXPECT_EQ(first.requests().at(0).header("authorization"), "Bearer secret");
}

// The five requests run one after another, so a single connection can serve them all. A count
// above 1 would mean that an idle connection was not picked up again.
TEST_F(NetFetchHttp1, ConnectionsAreReused) {
  HttpTestServer server([](const HttpTestRequest&) { return http_reply(200, {}, "again"); });
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(fetch(net(), get(server.url())).ok);
  EXPECT_EQ(server.connections(), 1);
}

// All 64 calls are started before any is waited for, and the 50 ms delay makes them overlap. The
// server echoes the path, so an answer handed to the wrong call shows up as a wrong number.
TEST_F(NetFetchHttp1, ManyRequestsInFlightAllAnswerOnce) {
  HttpTestServer server([](const HttpTestRequest& request) {
    HttpTestReply reply = http_reply(200, {}, request.target);
    reply.parts[0].delay = milliseconds(50);
    return reply;
  });
  constexpr int kRequests = 64;
  // Sized up front, so no recorder moves once a call has been made from it.
  std::vector<CallRecorder> recorders(kRequests);
  for (int i = 0; i < kRequests; ++i) {
    CommandCall call =
        recorders[i].call("net_fetch", json{{"request", get(server.url("/" + std::to_string(i)))}});
    commands::net_fetch(net(), call);
  }
  for (int i = 0; i < kRequests; ++i) {
    // The limit keeps a lost answer from hanging the test; the index in the message tells which
    // call it was.
    auto answer = recorders[i].wait(std::chrono::seconds(15));
    ASSERT_TRUE(answer.has_value()) << i;
    // Gives null for any other kind of answer, so a call that did not end in JSON text stops the
    // test here.
    auto* text = std::get_if<JsonTextAnswer>(&answer->answer);
    ASSERT_NE(text, nullptr) << i;
    EXPECT_EQ(json::parse(text->text).at("body"), "/" + std::to_string(i));
    // Checks that the call was not answered a second time.
    EXPECT_EQ(recorders[i].answers(), 1);
  }
}

}  // namespace
}  // namespace vexo::testing
