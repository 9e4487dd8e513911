// Name resolution against a loopback DNS-over-HTTPS endpoint: a cache hit (the lookup
// itself, and a whole asynchronous resolution answered from the cache), and a cold
// resolution (A and AAAA at once) against one query's round trip to the same endpoint on
// the same client, which is what the endpoint's own answer costs.
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>

#include "net/doh/doh_query.hpp"
#include "net/doh/doh_state.hpp"
#include "support/doh_test_net.hpp"
#include "support/doh_test_server.hpp"
#include "support/http_test_net.hpp"

using namespace vexo;
using namespace vexo::testing;
using Clock = std::chrono::steady_clock;

namespace {

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

Result<DohRecords> query_now(HttpClient& client, const std::string& url, const std::string& name) {
  auto promise = std::make_shared<std::promise<Result<DohRecords>>>();
  auto future = promise->get_future();
  doh_query(client, url, name, "A",
            [promise](Result<DohRecords> records) { promise->set_value(std::move(records)); });
  return future.get();
}

}  // namespace

int main() {
  DohTestServer server;
  server.set("app.vexo.test", {.records = {{1, 300, "10.0.0.1"}, {28, 300, "2001:db8::1"}}});
  auto net = make_test_net(doh_test_config(server));
  DohState& state = *net->dns;

  // Warm the connections so that both figures measure answers, not TLS handshakes.
  for (int i = 0; i < 20; ++i) {
    set_mode(state, DnsMode{});
    if (!resolve_now(net->dns, "app.vexo.test")) {
      std::fprintf(stderr, "the loopback endpoint does not answer\n");
      return 1;
    }
  }

  constexpr int kHits = 200000;
  auto start = Clock::now();
  for (int i = 0; i < kHits; ++i)
    if (!cache_lookup(state, "app.vexo.test", Clock::now())) return 1;
  const double lookup_us = micros(Clock::now() - start) / kHits;

  constexpr int kAsyncHits = 20000;
  start = Clock::now();
  for (int i = 0; i < kAsyncHits; ++i)
    if (resolve_now(net->dns, "App.Vexo.Test.")->source != DnsSource::cache) return 1;
  const double hit_us = micros(Clock::now() - start) / kAsyncHits;

  constexpr int kCold = 300;
  start = Clock::now();
  for (int i = 0; i < kCold; ++i)
    if (!query_now(*state.doh_client, state.config->doh_url, "app.vexo.test")) return 1;
  const double query_us = micros(Clock::now() - start) / kCold;

  start = Clock::now();
  for (int i = 0; i < kCold; ++i) {
    set_mode(state, DnsMode{});
    auto result = resolve_now(net->dns, "app.vexo.test");
    if (!result || result->source != DnsSource::doh) return 1;
  }
  const double cold_us = micros(Clock::now() - start) / kCold;

  std::printf("dns cache lookup:                %9.3f us\n", lookup_us);
  std::printf("dns resolution from the cache:   %9.3f us (async, answered on a worker)\n", hit_us);
  std::printf("one DoH query (endpoint's time): %9.1f us\n", query_us);
  std::printf("cold resolution, A + AAAA:       %9.1f us (%.2fx one query)\n", cold_us,
              cold_us / query_us);
  return 0;
}
