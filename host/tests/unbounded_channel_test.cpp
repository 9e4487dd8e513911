/*
 * Checks a channel whose senders can be copied and whose one receiver takes items singly through
 * an io_context or as a whole burst. Items must come out in sending order, and the end, an empty
 * optional, may come only after the last sender is gone and the queue is drained. Closing the
 * receiver makes later sends fail.
 */
#include "runtime/unbounded_channel.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <deque>
#include <string>
#include <vector>

namespace vexo {
namespace {

TEST(UnboundedChannel, DeliversInOrderThenEndsWhenLastSenderGoes) {
  boost::asio::io_context io;
  std::vector<std::string> got;
  bool ended = false;
  {
    auto [sender, receiver] = make_unbounded_channel<std::string>();
    auto copy = sender;
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(sender.send(std::to_string(i)));
    std::function<void(std::optional<std::string>)> next;
    // Each item asks for the next one, so 100 items take 101 receives and the last of them gets
    // the end. The function refers to itself, so it must outlive the pending receive.
    next = [&](std::optional<std::string> item) {
      if (!item) {
        ended = true;
        return;
      }
      got.push_back(*item);
      receiver.async_receive(io.get_executor(), next);
    };
    receiver.async_receive(io.get_executor(), next);
    io.run_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(ended) << "a sender is still alive";
    { auto drop = std::move(sender); }
    // An io_context that ran out of work stays stopped, and run_for would return at once without
    // this restart.
    io.restart();
    io.run_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(ended) << "the copy still holds the channel open";
    { auto drop = std::move(copy); }
    io.restart();
    io.run_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(ended);
    receiver.close();
  }
  ASSERT_EQ(got.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(got[i], std::to_string(i));
}

TEST(UnboundedChannel, SendFailsOnceTheReceiverIsGone) {
  auto [sender, receiver] = make_unbounded_channel<int>();
  EXPECT_TRUE(sender.send(1));
  // The 1 is still queued here; closing does not wait for it to be taken.
  receiver.close();
  EXPECT_FALSE(sender.send(2));
  EXPECT_TRUE(sender.closed());
}

TEST(UnboundedChannel, TakesAWholeBurstAtOnceInOrderAndStillEnds) {
  boost::asio::io_context io;
  auto [sender, receiver] = make_unbounded_channel<int>();
  std::deque<int> taken;
  // An empty queue gives 0 at once and does not count as the end.
  EXPECT_EQ(receiver.try_receive_all(taken), 0u);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(sender.send(i));
  EXPECT_EQ(receiver.try_receive_all(taken), 5u);
  for (int i = 5; i < 8; ++i) ASSERT_TRUE(sender.send(i));
  // Appended behind what the consumer still holds.
  EXPECT_EQ(receiver.try_receive_all(taken), 3u);
  EXPECT_EQ(taken, (std::deque<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(receiver.try_receive_all(taken), 0u);

  // Items queued before the last sender went are still taken, and only then the end.
  ASSERT_TRUE(sender.send(8));
  { auto drop = std::move(sender); }
  std::deque<int> rest;
  EXPECT_EQ(receiver.try_receive_all(rest), 1u);
  EXPECT_EQ(rest, std::deque<int>{8});
  bool ended = false;
  receiver.async_receive(io.get_executor(), [&](std::optional<int> item) { ended = !item; });
  io.run_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace vexo
