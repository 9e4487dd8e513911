/*
 * Exercises a doorbell through its file descriptor: rings make it readable, repeated rings merge,
 * and one clear silences them all, whichever thread rang.
 */
#include "runtime/doorbell.hpp"

#include <gtest/gtest.h>
#include <poll.h>

#include <thread>

namespace vexo {
namespace {

// Polls without consuming the ring, so asking twice gives the same answer until `clear()`; a
// timeout of 0 only looks.
bool rung_within(const Doorbell& bell, int ms) {
  pollfd ready{bell.fd(), POLLIN, 0};
  return poll(&ready, 1, ms) == 1;
}

TEST(Doorbell, RingsCountUntilClearedFromAnyThread) {
  auto made = Doorbell::create();
  ASSERT_TRUE(made) << made.error();
  const Doorbell& bell = **made;
  EXPECT_FALSE(rung_within(bell, 0));

  bell.ring();
  bell.ring();
  EXPECT_TRUE(rung_within(bell, 0)) << "a ring before the look counts";
  bell.clear();
  EXPECT_FALSE(rung_within(bell, 0)) << "one clear forgets every ring so far";
  bell.clear();  // clearing a quiet doorbell neither blocks nor fails
  EXPECT_FALSE(rung_within(bell, 0));

  std::thread ringer([&] { bell.ring(); });
  EXPECT_TRUE(rung_within(bell, 5000));
  ringer.join();
}

}  // namespace
}  // namespace vexo
