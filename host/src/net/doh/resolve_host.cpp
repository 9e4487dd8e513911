// Order of resolution: IP literal, then the system resolver for System mode and localhost
// names, then the cache, then DNS-over-HTTPS (A and AAAA at once), then the system
// resolver as the fallback.
#include "net/doh/resolve_host.hpp"

#include <algorithm>
#include <atomic>
#include <boost/system/error_code.hpp>
#include <optional>
#include <string_view>

#include "net/doh/doh_query.hpp"
#include "net/doh/doh_state.hpp"
#include "net/doh/system_lookup.hpp"
#include "net/net_config.hpp"
#include "runtime/runtime.hpp"

namespace vexo {
namespace {

using Clock = std::chrono::steady_clock;

// Bounds in seconds on how long an answer is cached, whatever TTL the records carry.
constexpr std::uint64_t kMaxLifetime = 300;  // seconds
constexpr std::uint64_t kMinLifetime = 5;

// Strips square brackets from both ends first, so the URL form [::1] is read as ::1. A host that
// is no address gives nullopt.
std::optional<boost::asio::ip::address> ip_literal(std::string_view host) {
  while (!host.empty() && (host.front() == '[' || host.front() == ']')) host.remove_prefix(1);
  while (!host.empty() && (host.back() == '[' || host.back() == ']')) host.remove_suffix(1);
  boost::system::error_code ec;
  auto address = boost::asio::ip::make_address(std::string(host), ec);
  if (ec) return std::nullopt;
  return address;
}

// Gives one cache key to spellings of the same name: "Example.COM." becomes "example.com". Only
// ASCII letters are lowered.
std::string normalise(std::string name) {
  while (!name.empty() && name.back() == '.') name.pop_back();
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return name;
}

bool is_localhost(std::string_view name) {
  // The leading dot matters: app.localhost matches, notlocalhost does not.
  constexpr std::string_view kSuffix = ".localhost";
  return name == "localhost" ||
         (name.size() >= kSuffix.size() && name.substr(name.size() - kSuffix.size()) == kSuffix);
}

// Delivers a result that is already known through the runtime, so done runs on a worker and not
// inside the caller.
void answer_soon(ResolutionDone done, Result<DnsResolution> result) {
  runtime().spawn(
      [done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
}

// The caller says whether this is the chosen route or the fallback. The source is recorded only
// when the lookup succeeds, so a failure leaves the last one in place.
void ask_system(const std::shared_ptr<DohState>& state, const std::string& name, DnsSource source,
                ResolutionDone done) {
  system_lookup(name, [state, source, done = std::move(done)](Result<ResolvedAddresses> found) {
    if (!found) return done(fail(found.error()));
    record_source(*state, source);
    done(DnsResolution{std::move(found).value(), source});
  });
}

// The two queries of one resolution; whichever finishes second combines them.
struct QueryPair {
  std::shared_ptr<DohState> state;
  std::string name;
  // Taken from the mode snapshot; lets cache_insert refuse the answer if the mode changed while
  // the queries ran.
  std::uint64_t generation = 0;
  ResolutionDone done;
  // Empty until the query's callback fills it, which happens before that callback calls
  // finished().
  std::optional<Result<DohRecords>> a;
  std::optional<Result<DohRecords>> aaaa;
  std::atomic<int> pending{2};

  void finished() {
    // fetch_sub returns the earlier count: the first query sees 2 and leaves, the second sees 1
    // and goes on. The acquire-release order makes the first query's result visible to the second,
    // which reads both.
    if (pending.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    ResolvedAddresses addrs;
    // Starts at the ceiling, so the loop can only lower it to the shortest TTL among both record
    // types.
    std::uint64_t lifetime = kMaxLifetime;
    for (const auto* result : {&*a, &*aaaa}) {
      if (!*result) continue;  // dropped: the other query or the fallback answers
      for (const auto& [address, ttl] : result->value()) {
        addrs.push_back(address);
        lifetime = std::min(lifetime, ttl);
      }
    }
    // Both queries failed or found nothing, so the system resolver decides. Nothing is cached on
    // this path.
    if (addrs.empty()) return ask_system(state, name, DnsSource::system_fallback, std::move(done));
    // TTLs of 60 and 20 give 20 seconds, a TTL of 0 is raised to 5, and one of 900 is held to 300.
    lifetime = std::clamp(lifetime, kMinLifetime, kMaxLifetime);
    // The cache gets a copy here because addrs is moved into the answer below.
    cache_insert(*state, name, addrs, Clock::now() + std::chrono::seconds(lifetime), generation);
    record_source(*state, DnsSource::doh);
    done(DnsResolution{std::move(addrs), DnsSource::doh});
  }
};

}  // namespace

void resolve_host_with_source(const std::shared_ptr<DohState>& state, const std::string& host,
                              ResolutionDone done) {
  // Literals and cache hits are answered without touching the recorded last source.
  if (auto literal = ip_literal(host))
    return answer_soon(std::move(done), DnsResolution{{*literal}, DnsSource::literal});

  const std::string name = normalise(host);
  // Read once, so the choice of client, the endpoint and the generation all come from the same
  // mode even if set_mode runs meanwhile.
  ModeSnapshot snapshot = current_mode(*state);
  if (snapshot.mode.kind == DnsMode::Kind::system || is_localhost(name))
    return ask_system(state, name, DnsSource::system, std::move(done));

  if (auto cached = cache_lookup(*state, name, Clock::now()))
    return answer_soon(std::move(done), DnsResolution{std::move(*cached), DnsSource::cache});

  const bool google = snapshot.mode.kind == DnsMode::Kind::google;
  std::shared_ptr<HttpClient> client = google ? state->doh_client : state->plain_client;
  std::string endpoint = google ? (state->config ? state->config->doh_url : "") : snapshot.mode.url;
  // Without a client for this mode there is nothing to send the queries with, so it counts as a
  // fallback.
  if (!client) return ask_system(state, name, DnsSource::system_fallback, std::move(done));

  auto pair = std::make_shared<QueryPair>();
  pair->state = state;
  pair->name = name;
  pair->generation = snapshot.generation;
  pair->done = std::move(done);
  // Both callbacks share ownership of the pair, which keeps it alive until the slower query has
  // finished.
  doh_query(*client, endpoint, name, "A", [pair](Result<DohRecords> records) {
    pair->a.emplace(std::move(records));
    pair->finished();
  });
  doh_query(*client, endpoint, name, "AAAA", [pair](Result<DohRecords> records) {
    pair->aaaa.emplace(std::move(records));
    pair->finished();
  });
}

void resolve_host(const std::shared_ptr<DohState>& state, const std::string& host,
                  ResolveDone done) {
  // Drops the source and passes on the addresses or the error text.
  resolve_host_with_source(state, host, [done = std::move(done)](Result<DnsResolution> resolution) {
    if (!resolution) return done(fail(resolution.error()));
    done(std::move(resolution->addresses));
  });
}

}  // namespace vexo
