/*
 * Tests the store that keeps answers in shared memory until the page collects them. hold takes
 * over a descriptor and returns a ticket; take hands the descriptor out once, to the same document
 * number and before its time is up. Whatever is not taken is dropped by expire or clear. The time
 * is passed in as an argument, so the tests jump ahead without sleeping.
 */
#include "shell/held_answers.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <set>

namespace vexo::shell {
namespace {

using Clock = HeldAnswers::Clock;

HeldAnswers::Held bytes(std::string_view text) {
  auto fd = shared_memory::seal_copy(text);
  EXPECT_TRUE(fd);
  return {std::move(fd).value(), text.size()};
}

// Fails with EBADF only when the number is not an open descriptor; other errors still count as
// open.
bool is_open(int fd) { return fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

TEST(HeldAnswers, GivesEachHeldAnswerOnceToItsOwnDocument) {
  HeldAnswers held;
  const auto now = Clock::now();
  auto first = held.hold(7, bytes("first"), now);
  auto second = held.hold(7, bytes("second"), now);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->size(), 32u);
  EXPECT_NE(*first, *second);

  // A refused attempt must not use up the ticket: the rightful document still takes it below.
  EXPECT_FALSE(held.take(*first, 8, now)) << "another document's ticket";
  EXPECT_FALSE(held.take("00000000000000000000000000000000", 7, now)) << "an unknown ticket";
  EXPECT_FALSE(held.take("", 7, now));

  auto taken = held.take(*first, 7, now);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->size, 5u);
  EXPECT_TRUE(shared_memory::checked_size(taken->fd.get(), 5, 64));
  EXPECT_FALSE(held.take(*first, 7, now)) << "a ticket used once already";
  EXPECT_TRUE(held.take(*second, 7, now));
  EXPECT_EQ(held.count(), 0u);
}

TEST(HeldAnswers, DropsAndClosesWhatThePageNeverTakes) {
  HeldAnswers held;
  const auto start = Clock::now();
  auto old_ticket = held.hold(1, bytes("old"), start);
  ASSERT_TRUE(old_ticket);
  // Held exactly kHoldFor after the first. At the take below the old one is a second past its time
  // and this one is a second old, so one remains.
  auto recent = held.hold(1, bytes("recent"), start + HeldAnswers::kHoldFor);
  ASSERT_TRUE(recent);

  // Its time is up: gone when anything next happens, and not to be taken.
  EXPECT_FALSE(held.take(*old_ticket, 1, start + HeldAnswers::kHoldFor + std::chrono::seconds(1)));
  EXPECT_EQ(held.count(), 1u);

  // The document goes away: every file it was due is closed.
  HeldAnswers::Held kept = bytes("kept");
  // The number is read before the move, since kept gives up its descriptor to the store.
  int raw = kept.fd.get();
  ASSERT_TRUE(held.hold(2, std::move(kept), start));
  EXPECT_TRUE(is_open(raw));
  held.clear();
  EXPECT_EQ(held.count(), 0u);
  // Nothing may open a descriptor between clear and this check, as the system could reuse the
  // number.
  EXPECT_FALSE(is_open(raw));

  std::set<std::string> tickets;
  // The set drops duplicates, so 64 entries at the end mean 64 different tickets.
  for (int i = 0; i < 64; ++i) tickets.insert(*held.hold(3, bytes("x"), start));
  EXPECT_EQ(tickets.size(), 64u);
  held.expire(start + HeldAnswers::kHoldFor * 2);
  EXPECT_EQ(held.count(), 0u);
}

}  // namespace
}  // namespace vexo::shell
