#pragma once
// The resolver's shared state: its two DNS-over-HTTPS clients, the mode, the answer cache
// and where the last resolution came from. Each lock is held for one copy, lookup,
// insertion or removal, never across a wait, and never two at once.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "net/doh/dns_mode.hpp"
#include "net/doh/resolve_host.hpp"

namespace vexo {

class HttpClient;
struct NetConfig;

struct CacheEntry {
  ResolvedAddresses addrs;
  std::chrono::steady_clock::time_point expires;
};

// The mode as one resolution read it. The generation tells an answer that outlived a
// mode change from one that belongs in the current cache.
struct ModeSnapshot {
  DnsMode mode;
  std::uint64_t generation = 0;
};

struct DohState {
  std::shared_ptr<HttpClient> doh_client;    // the public endpoint at its pinned addresses
  std::shared_ptr<HttpClient> plain_client;  // custom endpoints, by the system resolver
  std::shared_ptr<const NetConfig> config;   // the endpoint's host, addresses and URL

  std::shared_mutex mode_mutex;
  DnsMode mode;
  std::uint64_t generation = 0;  // bumped with every set_mode, under mode_mutex

  std::mutex cache_mutex;
  std::unordered_map<std::string, CacheEntry> cache;
  // The generation whose answers the cache holds; written under cache_mutex only.
  std::uint64_t cache_generation = 0;

  std::mutex last_source_mutex;
  std::optional<DnsSource> last_source;
};

ModeSnapshot current_mode(DohState& state);
// Replaces the mode and empties the cache; answers of resolutions started under the old
// mode are kept out of the new mode's cache.
void set_mode(DohState& state, DnsMode mode);

void record_source(DohState& state, DnsSource source);
std::optional<DnsSource> last_source(DohState& state);

// The cached addresses of a name still within its lifetime; an expired entry is removed.
std::optional<ResolvedAddresses> cache_lookup(DohState& state, const std::string& name,
                                              std::chrono::steady_clock::time_point now);
// Stores an answer unless the mode changed since `generation` was read.
void cache_insert(DohState& state, const std::string& name, ResolvedAddresses addrs,
                  std::chrono::steady_clock::time_point expires, std::uint64_t generation);

}  // namespace vexo
