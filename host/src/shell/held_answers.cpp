/*
 * Keeps byte answers under random tickets and gives each out at most once. Both hold and take drop
 * overdue entries first, so a late ticket fails even if nothing else called expire.
 */
#include "shell/held_answers.hpp"

#include <utility>

#include "shell/launch_key.hpp"

namespace vexo::shell {

std::optional<std::string> HeldAnswers::hold(std::uint64_t generation, Held bytes,
                                             Clock::time_point now) {
  expire(now);
  // As unguessable as the launch key: a ticket is all a caller needs besides it.
  auto ticket = LaunchKey::generate();
  if (!ticket) return std::nullopt;
  std::string name = ticket->hex();
  held_.insert_or_assign(name, Entry{generation, now, std::move(bytes)});
  return name;
}

std::optional<HeldAnswers::Held> HeldAnswers::take(std::string_view ticket,
                                                   std::uint64_t generation,
                                                   Clock::time_point now) {
  expire(now);
  auto found = held_.find(std::string(ticket));
  // A ticket presented for another generation is refused but not used up; its own document can
  // still take it.
  if (found == held_.end() || found->second.generation != generation) return std::nullopt;
  Held bytes = std::move(found->second.bytes);
  held_.erase(found);
  return bytes;
}

void HeldAnswers::expire(Clock::time_point now) {
  // The comparison is strict: an entry exactly 60 seconds old is still kept.
  std::erase_if(held_, [&](const auto& entry) { return now - entry.second.since > kHoldFor; });
}

void HeldAnswers::clear() { held_.clear(); }

}  // namespace vexo::shell
