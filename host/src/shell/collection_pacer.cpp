/*
 * Works out from message times when a hint is due; either kind of hint clears both times, so the
 * next message starts a new period.
 */
#include "shell/collection_pacer.hpp"

namespace vexo::shell {

bool CollectionPacer::delivered(Clock::time_point now) {
  if (!first_) first_ = now;
  last_ = now;
  // Measured from the first message, so steady traffic cannot put the hint off.
  if (now - *first_ < timing_.busy_every) return false;
  reset();
  return true;
}

std::optional<CollectionPacer::Clock::time_point> CollectionPacer::next_check() const {
  if (!last_) return std::nullopt;
  return *last_ + timing_.quiet;
}

bool CollectionPacer::check(Clock::time_point now) {
  if (!last_ || now - *last_ < timing_.quiet) return false;
  reset();
  return true;
}

void CollectionPacer::reset() {
  first_.reset();
  last_.reset();
}

}  // namespace vexo::shell
