// The resolver against a loopback DNS-over-HTTPS endpoint: order of resolution, the
// combination of the A and AAAA answers, the cache's lifetimes and the fallback.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "net/doh/doh_query.hpp"
#include "net/doh/doh_state.hpp"
#include "support/doh_test_net.hpp"
#include "support/doh_test_server.hpp"
#include "support/http_test_net.hpp"

namespace vexo::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Runs lookups against a private endpoint and looks straight into the resolver's state. The server
// outlives the Net because members are destroyed in reverse order of declaration.
class ResolveHostTest : public ::testing::Test {
 protected:
  // The 700 ms lies between the 300 ms delay that a test below expects to succeed and the 2500 ms
  // delays that others expect to end in the fallback. Changing it means checking both.
  void SetUp() override { net = make_test_net(doh_test_config(server, 700ms)); }

  DohState& state() { return *net->dns; }

  // The remaining lifetime of a cached name, or nothing when it is not cached.
  std::optional<Clock::duration> cached_for(const std::string& name) {
    // Lookups may run on other threads, so the entry is read under the cache's own mutex, which is
    // held until the duration has been computed.
    std::lock_guard lock(state().cache_mutex);
    auto found = state().cache.find(name);
    if (found == state().cache.end()) return std::nullopt;
    // An entry that has expired but is still in the map gives a zero or negative duration, not
    // nothing, so a bare truth test on the result asks about presence, not freshness.
    return found->second.expires - Clock::now();
  }

  DohTestServer server;
  std::unique_ptr<Net> net;
};

TEST_F(ResolveHostTest, LiteralsAnswerThemselvesWithoutQueryOrRecord) {
  // Brackets, as a URL writes IPv6 hosts, are accepted and stripped, and hexadecimal capitals come
  // back in lower case.
  const std::pair<const char*, const char*> cases[] = {
      {"127.0.0.1", "127.0.0.1"},
      {"::1", "::1"},
      {"[::1]", "::1"},
      {"[2001:DB8::1]", "2001:db8::1"},
  };
  for (const auto& [host, expected] : cases) {
    auto result = resolve_now(net->dns, host);
    ASSERT_TRUE(result) << host << ": " << result.error();
    EXPECT_EQ(result->source, DnsSource::literal) << host;
    EXPECT_EQ(address_texts(result->addresses), std::vector<std::string>{expected}) << host;
  }
  // A literal leaves no trace: no last source is recorded and no request reaches the endpoint.
  EXPECT_FALSE(last_source(state()));
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(ResolveHostTest, CombinesAandAaaaInOrderAndCachesForTheSmallestTtl) {
  // Types are mixed on purpose: the expected result groups the IPv4 addresses before the IPv6 ones
  // while keeping the record order within each group. The alias and the unparsable address must
  // drop out without failing the lookup.
  server.set("multi.vexo.test", {.records = {{5, 30, "alias.vexo.test."},
                                             {1, 120, "10.0.0.1"},
                                             {28, 90, "2001:db8::1"},
                                             {1, 60, "10.0.0.2"},
                                             {1, 60, "not-an-address"},
                                             {28, 200, "2001:db8::2"}}});
  auto result = resolve_now(net->dns, "multi.vexo.test");
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->source, DnsSource::doh);
  EXPECT_EQ(address_texts(result->addresses),
            (std::vector<std::string>{"10.0.0.1", "10.0.0.2", "2001:db8::1", "2001:db8::2"}));
  EXPECT_EQ(last_source(state()), DnsSource::doh);
  // The CNAME's TTL of 30 is not an address's and does not count.
  auto left = cached_for("multi.vexo.test");
  ASSERT_TRUE(left);
  // The smallest address TTL is 60, out of 120, 90, 60 and 200. The five seconds below it allow
  // for the time the test takes to get here; a lifetime taken from the alias would be at most 30.
  EXPECT_GT(*left, 55s);
  EXPECT_LE(*left, 60s);

  // Both queries went out, each with its own type and the JSON media type.
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  // A set, because the two queries may arrive in either order.
  std::set<std::string> types;
  for (const auto& request : requests) {
    EXPECT_EQ(request.header("accept"), "application/dns-json");
    EXPECT_EQ(query_parameter(request.target, "name"), "multi.vexo.test");
    types.insert(query_parameter(request.target, "type"));
  }
  EXPECT_EQ(types, (std::set<std::string>{"A", "AAAA"}));
}

TEST_F(ResolveHostTest, LifetimeIsClampedToFiveAndThreeHundredSeconds) {
  // TTL 0 is raised to 5 seconds and 86400 is cut to 300. `low` leaves slack for elapsed time,
  // while `high` is the exact bound, since a remaining lifetime can only shrink.
  const struct {
    const char* name;
    std::uint64_t ttl;
    Clock::duration low, high;
  } cases[] = {
      {"zero.vexo.test", 0, 4s, 5s},
      {"day.vexo.test", 86400, 295s, 300s},
  };
  for (const auto& c : cases) {
    server.set(c.name, {.records = {{1, c.ttl, "10.0.0.9"}}});
    auto result = resolve_now(net->dns, c.name);
    ASSERT_TRUE(result) << c.name << ": " << result.error();
    auto left = cached_for(c.name);
    ASSERT_TRUE(left) << c.name;
    EXPECT_GT(*left, c.low) << c.name;
    EXPECT_LE(*left, c.high) << c.name;
  }
}

TEST_F(ResolveHostTest, OneFailedQueryIsForgottenWhenTheOtherAnswers) {
  // `only_type` confines the 503 to the A query, so the AAAA query still gets its two records.
  server.set("v6.vexo.test", {.records = {{28, 60, "2001:db8::a"}, {28, 60, "2001:db8::b"}},
                              .http_status = 503,
                              .only_type = "A"});
  auto result = resolve_now(net->dns, "v6.vexo.test");
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->source, DnsSource::doh);
  EXPECT_EQ(address_texts(result->addresses),
            (std::vector<std::string>{"2001:db8::a", "2001:db8::b"}));
  // A half-answered lookup is cached like a complete one, so the failed A query is not repeated
  // while the entry lives.
  EXPECT_TRUE(cached_for("v6.vexo.test"));
}

// Every way the endpoint can fail ends at the system resolver, which knows none of these
// names in the test namespace: the caller sees its text, nothing is cached or recorded.
TEST_F(ResolveHostTest, EndpointFailuresFallBackToTheSystemResolver) {
  const std::pair<const char*, DohBehaviour> cases[] = {
      {"nx.vexo.test", {.dns_status = 3}},
      {"servfail.vexo.test", {.records = {{1, 60, "10.0.0.1"}}, .dns_status = 2}},
      {"http503.vexo.test", {.records = {{1, 60, "10.0.0.1"}}, .http_status = 503}},
      {"garbage.vexo.test", {.raw_body = "{\"Status\":0,"}},
      {"nullanswer.vexo.test", {.raw_body = R"({"Status":0,"Answer":null})"}},
      {"slow.vexo.test", {.records = {{1, 60, "10.0.0.1"}}, .delay = 2500ms}},
  };
  for (const auto& [name, behaviour] : cases) {
    server.set(name, behaviour);
    auto result = resolve_now(net->dns, name);
    ASSERT_FALSE(result) << name;
    // The caller sees the system resolver's error, not the endpoint's; the part after the prefix
    // is the platform's text and is not compared.
    EXPECT_EQ(result.error().rfind(std::string("system lookup for ") + name + " failed: ", 0), 0u)
        << result.error();
    EXPECT_FALSE(cached_for(name)) << name;
    // Two queries, one per type: a failed query is not retried before the fallback.
    EXPECT_EQ(server.queries(name), 2) << name;
  }
  EXPECT_FALSE(last_source(state()));
}

TEST_F(ResolveHostTest, FallbackAnswerIsRecordedAsSystemFallback) {
  auto name = system_resolvable_name();
  if (!name) GTEST_SKIP() << "this machine's own name does not resolve";
  // One case for each way to fail: an HTTP error, an answer that comes too late and a DNS status
  // other than 0. The same name can serve for all three because fallback answers are not cached;
  // otherwise the second round would report `cache`.
  const DohBehaviour cases[] = {{.http_status = 503}, {.delay = 2500ms}, {.dns_status = 3}};
  for (const auto& behaviour : cases) {
    server.set(*name, behaviour);
    auto result = resolve_now(net->dns, *name);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->source, DnsSource::system_fallback);
    EXPECT_FALSE(result->addresses.empty());
    // Unlike a failed lookup, a successful fallback is recorded, and under its own source,
    // distinct from the `system` used when the system resolver was the first choice.
    EXPECT_EQ(last_source(state()), DnsSource::system_fallback);
    EXPECT_FALSE(cached_for(*name));
  }
}

TEST_F(ResolveHostTest, LocalhostNamesGoToTheSystemResolver) {
  // Covers a plain name, one with capitals and a trailing dot, and a subdomain, so the check must
  // work on the normalised name and on its suffix.
  for (const char* host : {"localhost", "LocalHost.", "app.localhost"}) {
    // The endpoint is given an answer for each name, so an attempt to ask it would succeed and
    // show up in the source and the request list.
    server.set(host, {.records = {{1, 60, "10.9.9.9"}}});
    auto result = resolve_now(net->dns, host);
    // Whether a subdomain of localhost resolves is the system's affair; it is never asked
    // of the endpoint.
    if (result) {
      EXPECT_EQ(result->source, DnsSource::system) << host;
      EXPECT_EQ(last_source(state()), DnsSource::system);
    }
  }
  EXPECT_TRUE(server.requests().empty());
  // Only the plain name is required to resolve, which also keeps the loop above from passing with
  // no successful lookup at all.
  EXPECT_TRUE(resolve_now(net->dns, "localhost"));
}

TEST_F(ResolveHostTest, CacheHitSendsNoQueryAndKeepsTheLastSource) {
  server.set("app.vexo.test", {.records = {{1, 60, "10.0.0.7"}}});
  auto first = resolve_now(net->dns, "app.vexo.test");
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->source, DnsSource::doh);

  record_source(state(), DnsSource::system);  // so that a hit that records would show
  // Capitals and trailing dots name the same entry.
  for (const char* host : {"app.vexo.test", "APP.Vexo.Test..", "app.vexo.test."}) {
    auto hit = resolve_now(net->dns, host);
    ASSERT_TRUE(hit) << host << ": " << hit.error();
    EXPECT_EQ(hit->source, DnsSource::cache) << host;
    EXPECT_EQ(address_texts(hit->addresses), std::vector<std::string>{"10.0.0.7"});
  }
  // The two queries are those of the first lookup; three further spellings added none.
  EXPECT_EQ(server.queries("app.vexo.test"), 2);
  EXPECT_EQ(last_source(state()), DnsSource::system);
}

// The entry is aged by hand, since even the shortest lifetime is 5 seconds.
TEST_F(ResolveHostTest, ExpiredEntryIsRemovedAndQueriedAgain) {
  server.set("app.vexo.test", {.records = {{1, 60, "10.0.0.7"}}});
  ASSERT_TRUE(resolve_now(net->dns, "app.vexo.test"));
  {
    std::lock_guard lock(state().cache_mutex);
    state().cache.at("app.vexo.test").expires = Clock::now();  // expiry is "at or after"
  }
  // The endpoint now fails: the stale entry must not linger behind the failed queries.
  server.set("app.vexo.test", {.http_status = 503});
  // With the endpoint failing, the lookup falls through to the system resolver, which does not
  // know the name, so an error proves that the stale address was not served.
  auto again = resolve_now(net->dns, "app.vexo.test");
  EXPECT_FALSE(again);
  // Two queries filled the cache and two more followed the expiry.
  EXPECT_EQ(server.queries("app.vexo.test"), 4);
  EXPECT_FALSE(cached_for("app.vexo.test"));
}

TEST_F(ResolveHostTest, SettingTheModeEmptiesTheCache) {
  server.set("app.vexo.test", {.records = {{1, 60, "10.0.0.7"}}});
  ASSERT_TRUE(resolve_now(net->dns, "app.vexo.test"));
  // Setting a mode clears the cache without comparing old and new, so setting the same one again
  // serves as a flush.
  set_mode(state(), DnsMode{});  // the mode already in force
  EXPECT_FALSE(cached_for("app.vexo.test"));
  auto again = resolve_now(net->dns, "app.vexo.test");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->source, DnsSource::doh);
  EXPECT_EQ(server.queries("app.vexo.test"), 4);
}

// An answer that was on its way while the mode changed belongs to the old mode: it is
// still given to its caller but must not be served from the new mode's cache.
TEST_F(ResolveHostTest, LookupInFlightAcrossAModeChangeIsNotCached) {
  server.set("app.vexo.test", {.records = {{1, 60, "10.0.0.7"}}, .delay = 300ms});
  std::optional<Result<DnsResolution>> outcome;
  std::thread lookup([&] { outcome.emplace(resolve_now(net->dns, "app.vexo.test")); });
  // Waits up to about a second, in steps of 5 ms, until both queries have reached the server. The
  // 300 ms delay then keeps their answers back long enough for the mode to change in between.
  for (int i = 0; i < 200 && server.queries("app.vexo.test") < 2; ++i)
    std::this_thread::sleep_for(5ms);
  ASSERT_EQ(server.queries("app.vexo.test"), 2);
  // The endpoint named here is not contacted by this test; the change of mode alone is what
  // counts.
  set_mode(state(), DnsMode{DnsMode::Kind::custom, "https://localhost:1/resolve"});
  // The join must come before `outcome` is read: it is written by the other thread without a lock.
  lookup.join();
  ASSERT_TRUE(outcome && *outcome);
  EXPECT_EQ((*outcome)->source, DnsSource::doh);
  EXPECT_FALSE(cached_for("app.vexo.test"));
}

TEST_F(ResolveHostTest, SystemModeNeitherAsksTheEndpointNorUsesTheCache) {
  server.set("app.vexo.test", {.records = {{1, 60, "10.0.0.7"}}});
  // Proves that the name was resolvable through the endpoint before the switch, and accounts for
  // the two queries expected at the end.
  ASSERT_TRUE(resolve_now(net->dns, "app.vexo.test"));
  set_mode(state(), DnsMode{DnsMode::Kind::system, {}});
  {
    // Planted after the switch: System mode must not read it.
    std::lock_guard lock(state().cache_mutex);
    // The entry is fresh and has no addresses, so reading it would turn the expected error into an
    // answer from the cache.
    state().cache["app.vexo.test"] = CacheEntry{{}, Clock::now() + 60s};
  }
  auto result = resolve_now(net->dns, "app.vexo.test");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().rfind("system lookup for app.vexo.test failed: ", 0), 0u);
  EXPECT_EQ(server.queries("app.vexo.test"), 2);
}

TEST_F(ResolveHostTest, CustomEndpointKeepsItsQueryAndIsReachedByTheSystemResolver) {
  // The server knows the name in its decoded, lower-case form, which is what the lookup for `My
  // Host` has to arrive as.
  server.set("my host.vexo.test", {.records = {{1, 60, "10.0.0.8"}}});
  // The endpoint is named localhost and has to be found by the system resolver; looking it up
  // through itself would never get started. Its URL already has a query, so the parameters must be
  // joined with `&`, not a second `?`.
  set_mode(state(),
           DnsMode{DnsMode::Kind::custom,
                   "https://localhost:" + std::to_string(server.port()) + "/dns-query?ct=json"});
  auto result = resolve_now(net->dns, "My Host.vexo.test");
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->source, DnsSource::doh);
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  // The prefix ends in `type=A`, which also begins `type=AAAA`, so one comparison fits both
  // requests. The space in the host has become `+`.
  for (const auto& request : requests)
    EXPECT_EQ(request.target.rfind("/dns-query?ct=json&name=my+host.vexo.test&type=A", 0), 0u)
        << request.target;
}

TEST(FormUrlencode, FollowsTheWhatwgSerializer) {
  // Letters, digits and `*-._` pass through and a space becomes `+`. Other bytes are
  // percent-encoded in upper-case hexadecimal, `~` among them, which plain URL encoding would
  // keep. Encoding goes byte by byte, so the two UTF-8 bytes of é give two escapes.
  const std::pair<const char*, const char*> cases[] = {
      {"a-b.c_d*09", "a-b.c_d*09"}, {"a b", "a+b"},         {"x&y=z", "x%26y%3Dz"},
      {"~/+", "%7E%2F%2B"},         {"\xc3\xa9", "%C3%A9"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(form_urlencode(input), expected);
}

}  // namespace
}  // namespace vexo::testing
