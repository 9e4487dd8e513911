// net_fetch reaches a host by the address the resolver gave, and by no other.
#include <gtest/gtest.h>

#include "support/doh_test_server.hpp"
#include "support/http_test_net.hpp"
#include "support/http_test_server.hpp"

namespace vexo::testing {
namespace {

// The system resolver does not know this name, so a 200 can only come through the address given by
// the endpoint.
TEST(DnsFetch, NameKnownOnlyToTheResolverReachesItsAddress) {
  DohTestServer resolver;
  HttpTestServer app([](const HttpTestRequest&) { return http_reply(200, {}, "hello"); });
  resolver.set("app.vexo.test", {.records = {{1, 60, "127.0.0.1"}}});
  auto net = make_test_net(doh_test_config(resolver));

  auto outcome = fetch(*net, {{"url", "http://App.Vexo.Test:" + std::to_string(app.port()) + "/x"},
                              {"method", "GET"}});
  ASSERT_TRUE(outcome.ok) << outcome.text;
  EXPECT_EQ(outcome.status(), 200);
  EXPECT_EQ(outcome.body(), "hello");
  ASSERT_EQ(app.requests().size(), 1u);
  EXPECT_EQ(app.requests()[0].header("host"), "app.vexo.test:" + std::to_string(app.port()));
}

TEST(DnsFetch, NameTheResolverCannotAnswerIsNeverConnected) {
  DohTestServer resolver;
  HttpTestServer app([](const HttpTestRequest&) { return http_reply(200, {}, "hello"); });
  auto net = make_test_net(doh_test_config(resolver));

  auto outcome = fetch(*net, {{"url", "http://gone.vexo.test:" + std::to_string(app.port()) + "/"},
                              {"method", "GET"}});
  EXPECT_TRUE(outcome.answered);
  EXPECT_FALSE(outcome.ok) << outcome.text;
  // Both the A and the AAAA query were tried before the fetch gave up.
  EXPECT_EQ(resolver.queries("gone.vexo.test"), 2);
  // The app listens on the very port in the URL, so a connection to loopback by some other route
  // would be counted here.
  EXPECT_EQ(app.connections(), 0);
}

}  // namespace
}  // namespace vexo::testing
