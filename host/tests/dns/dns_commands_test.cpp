// net_set_dns, net_dns_status and net_resolve as the page calls them.
#include <gtest/gtest.h>

#include "net/doh/doh_state.hpp"
#include "support/doh_test_net.hpp"
#include "support/doh_test_server.hpp"
#include "support/http_test_net.hpp"

namespace vexo::testing {
namespace {

using nlohmann::json;

// Each test gets its own loopback endpoint and its own Net, so the mode, the cache and the last
// source start fresh. The server is declared before the Net and is therefore destroyed after it,
// which keeps the endpoint alive while the Net winds down.
class DnsCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override { net = make_test_net(doh_test_config(server)); }

  // Reads the state back through the command rather than from the Net's fields, so the comparisons
  // below pin the exact JSON text, key order included.
  std::string status() { return dns_command(*net, "net_dns_status", json::object()).text; }

  DohTestServer server;
  std::unique_ptr<Net> net;
};

TEST_F(DnsCommandsTest, StatusStartsInGoogleModeWithNoSource) {
  EXPECT_EQ(status(), R"({"mode":{"mode":"google"},"lastSource":null})");
}

TEST_F(DnsCommandsTest, AcceptedModesShowInTheStatusExactlyAsSet) {
  // The `google` case carries a `url` that must vanish from the status, while the custom URL must
  // keep its capitals and its query as typed, not in a normalised form.
  const std::pair<json, const char*> cases[] = {
      {json{{"mode", "system"}}, R"({"mode":"system"})"},
      {json{{"mode", "google"}, {"url", "ignored"}}, R"({"mode":"google"})"},
      {json{{"mode", "custom"}, {"url", "HTTPS://Dns.Example/q?x=1"}},
       R"({"mode":"custom","url":"HTTPS://Dns.Example/q?x=1"})"},
  };
  for (const auto& [mode, shown] : cases) {
    auto answer = dns_command(*net, "net_set_dns", json{{"mode", mode}});
    ASSERT_TRUE(answer.ok) << answer.text;
    EXPECT_EQ(answer.text, "null");
    // `lastSource` stays null through all three changes: setting a mode is not a lookup and
    // records nothing.
    EXPECT_EQ(status(), std::string(R"({"mode":)") + shown + R"(,"lastSource":null})");
  }
}

// A refusal leaves the mode and the cache as they were.
TEST_F(DnsCommandsTest, RefusedModesChangeNothing) {
  server.set("app.vexo.test", {.records = {{1, 60, "10.0.0.7"}}});
  const std::string kept = "https://localhost:" + std::to_string(server.port()) + "/resolve";
  ASSERT_TRUE(
      dns_command(*net, "net_set_dns", json{{"mode", {{"mode", "custom"}, {"url", kept}}}}).ok);
  // This lookup fills the cache and sets the last source, which gives the refusals below something
  // to destroy if they had side effects.
  ASSERT_EQ(dns_command(*net, "net_resolve", json{{"host", "app.vexo.test"}}).text,
            R"({"addresses":["10.0.0.7"],"source":"doh"})");

  const std::string prefix = "invalid args `mode` for command `net_set_dns`: ";
  // The first three are well-formed modes whose URL is refused, and their text stands alone. The
  // others fail while the argument is being read, so their text starts with the prefix that names
  // the argument and the command.
  const std::pair<json, std::string> cases[] = {
      {json{{"mode", "custom"}, {"url", "http://dns.example/q"}},
       "custom DoH endpoint must use https"},
      {json{{"mode", "custom"}, {"url", "dns.example/q"}}, "relative URL without a base"},
      {json{{"mode", "custom"}, {"url", "ftp://dns.example/q"}}, "unsupported scheme ftp"},
      {json{{"mode", "custom"}}, prefix + "missing field `url`"},
      {json{{"url", "https://dns.example/"}}, prefix + "missing field `mode`"},
      {json{{"mode", "Google"}},
       prefix + "unknown variant `Google`, expected one of `google`, `system`, `custom`"},
      {json("google"),
       prefix + "invalid type: string \"google\", expected internally tagged enum DnsMode"},
  };
  for (const auto& [mode, text] : cases) {
    auto answer = dns_command(*net, "net_set_dns", json{{"mode", mode}});
    EXPECT_FALSE(answer.ok) << mode.dump();
    EXPECT_EQ(answer.text, text) << mode.dump();
  }
  EXPECT_EQ(status(), R"({"mode":{"mode":"custom","url":")" + kept + R"("},"lastSource":"doh"})");
  // The source `cache` shows that the entry survived seven refusals; an accepted mode, even an
  // unchanged one, would have emptied it.
  EXPECT_EQ(dns_command(*net, "net_resolve", json{{"host", "app.vexo.test"}}).text,
            R"({"addresses":["10.0.0.7"],"source":"cache"})");
  // One lookup costs two queries, A and AAAA, so two in total means the second lookup sent none.
  EXPECT_EQ(server.queries("app.vexo.test"), 2);
}

TEST_F(DnsCommandsTest, ResolveAnswersAddressesAndSourceAndTheStatusFollows) {
  server.set("dual.vexo.test",
             {.records = {{28, 60, "2001:DB8:0:0:0:0:0:1"}, {1, 60, "10.0.0.1"}}});
  // The order matters: the second row fills the cache that the third one reads. Addresses come
  // back with IPv4 first although the AAAA record is listed first, and in canonical form, so
  // `2001:DB8:0:0:0:0:0:1` becomes `2001:db8::1`.
  const std::pair<const char*, const char*> cases[] = {
      {"[::ffff:10.0.0.1]", R"({"addresses":["::ffff:10.0.0.1"],"source":"literal"})"},
      {"dual.vexo.test", R"({"addresses":["10.0.0.1","2001:db8::1"],"source":"doh"})"},
      {"dual.vexo.test", R"({"addresses":["10.0.0.1","2001:db8::1"],"source":"cache"})"},
  };
  for (const auto& [host, answer] : cases)
    EXPECT_EQ(dns_command(*net, "net_resolve", json{{"host", host}}).text, answer) << host;
  // The last lookup was a cache hit and the first a literal, yet the status says `doh`: neither of
  // those two sources is recorded.
  EXPECT_EQ(status(), R"({"mode":{"mode":"google"},"lastSource":"doh"})");

  ASSERT_TRUE(dns_command(*net, "net_set_dns", json{{"mode", {{"mode", "system"}}}}).ok);
  auto local = dns_command(*net, "net_resolve", json{{"host", "localhost"}});
  ASSERT_TRUE(local.ok) << local.text;
  // Looks for the source alone, since the addresses of localhost depend on the machine.
  EXPECT_NE(local.text.find(R"("source":"system")"), std::string::npos) << local.text;
  EXPECT_EQ(status(), R"({"mode":{"mode":"system"},"lastSource":"system"})");
}

TEST_F(DnsCommandsTest, ResolveFailuresAnswerTheResolversText) {
  // The endpoint has no answer set for this name, so the lookup ends at the system resolver. The
  // error shows the name in lower case and without its trailing dot.
  auto unknown = dns_command(*net, "net_resolve", json{{"host", "Nowhere.vexo.test."}});
  EXPECT_FALSE(unknown.ok);
  // `rfind` with position 0 is a prefix test; what follows the prefix is the system's own wording
  // and may differ between machines.
  EXPECT_EQ(unknown.text.rfind("system lookup for nowhere.vexo.test failed: ", 0), 0u)
      << unknown.text;
  auto missing = dns_command(*net, "net_resolve", json::object());
  EXPECT_EQ(missing.text,
            "invalid args `host` for command `net_resolve`: command net_resolve missing "
            "required key host");
  EXPECT_EQ(status(), R"({"mode":{"mode":"google"},"lastSource":null})");
}

}  // namespace
}  // namespace vexo::testing
