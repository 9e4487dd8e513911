#pragma once
// When the web process makes a full collection of its script heap.
//
// Under live traffic the engine's own collections left most of the page's garbage in place:
// at six messages a second the web process grew by more than 1 MiB a second and kept it after
// the traffic stopped, while one full collection brought it back below where it started. So
// while messages reach the page, the extension collects now and then, and once more when
// they stop, when the page is idle and a pause costs nothing.
//
// Plain logic over a clock the caller passes, so that it can be tested without the engine.
#include <chrono>
#include <optional>

namespace vexo::shell {

class CollectionPacer {
 public:
  using Clock = std::chrono::steady_clock;

  struct Timing {
    // While messages keep coming: one hint when this long has passed since the first
    // message after the last hint.
    Clock::duration busy_every;
    // Once they stop: one hint when no message has come for this long.
    Clock::duration quiet;
  };

  explicit CollectionPacer(Timing timing) : timing_(timing) {}

  // A message reached the page at `now`. True: hint now.
  bool delivered(Clock::time_point now);

  // When `check` can next answer true; nothing when no hint is owed.
  std::optional<Clock::time_point> next_check() const;

  // The caller's timer came at `now`. True: hint now.
  bool check(Clock::time_point now);

 private:
  void reset();

  Timing timing_;
  // The first and the last message since the last hint; empty when none came.
  std::optional<Clock::time_point> first_;
  std::optional<Clock::time_point> last_;
};

}  // namespace vexo::shell
