/*
 * Guards the resolver's mode, cache and last source, each behind its own mutex. A resolution takes
 * a snapshot with current_mode and later passes its generation to cache_insert, which stores the
 * answer only if set_mode has not moved the cache on.
 */
#include "net/doh/doh_state.hpp"

namespace vexo {

ModeSnapshot current_mode(DohState& state) {
  std::shared_lock lock(state.mode_mutex);
  // Both are copied under one lock, so the generation belongs to this mode.
  return ModeSnapshot{state.mode, state.generation};
}

void set_mode(DohState& state, DnsMode mode) {
  std::uint64_t generation = 0;
  {
    std::unique_lock lock(state.mode_mutex);
    state.mode = std::move(mode);
    generation = ++state.generation;
  }
  // Overlapping calls can arrive here out of order. If generation 6 comes before 5, the late 5
  // clears the cache again but leaves cache_generation at 6.
  std::lock_guard lock(state.cache_mutex);
  state.cache.clear();
  // A resolution that read the old mode carries the old generation and is turned away
  // by cache_insert from here on.
  if (generation > state.cache_generation) state.cache_generation = generation;
}

void record_source(DohState& state, DnsSource source) {
  std::lock_guard lock(state.last_source_mutex);
  state.last_source = source;
}

std::optional<DnsSource> last_source(DohState& state) {
  std::lock_guard lock(state.last_source_mutex);
  return state.last_source;
}

std::optional<ResolvedAddresses> cache_lookup(DohState& state, const std::string& name,
                                              std::chrono::steady_clock::time_point now) {
  std::lock_guard lock(state.cache_mutex);
  auto found = state.cache.find(name);
  if (found == state.cache.end()) return std::nullopt;
  // At the exact moment of expiry the entry already counts as expired.
  if (now < found->second.expires) return found->second.addrs;
  state.cache.erase(found);
  return std::nullopt;
}

void cache_insert(DohState& state, const std::string& name, ResolvedAddresses addrs,
                  std::chrono::steady_clock::time_point expires, std::uint64_t generation) {
  std::lock_guard lock(state.cache_mutex);
  if (generation != state.cache_generation) return;
  state.cache.insert_or_assign(name, CacheEntry{std::move(addrs), expires});
}

}  // namespace vexo
