#include "runtime/unbounded_channel.hpp"

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "runtime/doorbell.hpp"

namespace vexo {
namespace {

TEST(UnboundedChannel, DeliversInOrderThenEndsWhenTheLastSenderGoes) {
  int wakes = 0;
  auto [sender, receiver] = make_unbounded_channel<std::string>([&] { ++wakes; });
  auto copy = sender;
  for (int i = 0; i < 100; ++i) ASSERT_TRUE((i % 2 ? copy : sender).send(std::to_string(i)));
  std::deque<std::string> got;
  EXPECT_EQ(receiver.try_receive_all(got), 100u);
  ASSERT_EQ(got.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(got[i], std::to_string(i));

  EXPECT_EQ(receiver.arm(), ChannelWait::armed);
  { auto drop = std::move(sender); }
  EXPECT_EQ(wakes, 0) << "the copy still holds the channel open";
  { auto drop = std::move(copy); }
  EXPECT_EQ(wakes, 1) << "the last sender's going wakes the armed receiver";
  EXPECT_EQ(receiver.arm(), ChannelWait::ended);
}

TEST(UnboundedChannel, SendFailsOnceTheReceiverIsGone) {
  auto [sender, receiver] = make_unbounded_channel<int>();
  EXPECT_TRUE(sender.send(1));
  receiver.close();
  EXPECT_FALSE(sender.send(2));
  EXPECT_TRUE(sender.closed());
}

TEST(UnboundedChannel, TakesAWholeBurstAtOnceInOrderAndStillEnds) {
  auto [sender, receiver] = make_unbounded_channel<int>();
  std::deque<int> taken;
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
  EXPECT_EQ(receiver.arm(), ChannelWait::ready);
  std::deque<int> rest;
  EXPECT_EQ(receiver.try_receive_all(rest), 1u);
  EXPECT_EQ(rest, std::deque<int>{8});
  EXPECT_EQ(receiver.arm(), ChannelWait::ended);
}

TEST(UnboundedChannel, WakesOncePerArmingAndOnlyWhenArmed) {
  int wakes = 0;
  auto [sender, receiver] = make_unbounded_channel<int>([&] { ++wakes; });
  ASSERT_TRUE(sender.send(1));
  EXPECT_EQ(wakes, 0) << "nobody was waiting";
  EXPECT_EQ(receiver.arm(), ChannelWait::ready) << "something is there to take";

  std::deque<int> taken;
  receiver.try_receive_all(taken);
  EXPECT_EQ(receiver.arm(), ChannelWait::armed);
  ASSERT_TRUE(sender.send(2));
  ASSERT_TRUE(sender.send(3));
  EXPECT_EQ(wakes, 1) << "a burst onto an armed channel wakes it once";

  receiver.try_receive_all(taken);
  EXPECT_EQ(receiver.arm(), ChannelWait::armed);
  receiver.close();
  EXPECT_FALSE(sender.send(4));
  EXPECT_EQ(wakes, 1) << "a closed receiver is not woken";
}

TEST(UnboundedChannel, TheWakeUpRunsAfterTheSenderLetGoOfTheLock) {
  // The woken side takes the lock at once; had the sender still held it, the taking thread
  // would only get it once the wake-up had returned.
  std::shared_ptr<ChannelReceiver<int>> shared_receiver;
  bool taken_during_wake = false;
  auto [sender, receiver] = make_unbounded_channel<int>([&] {
    auto took = std::make_shared<std::promise<void>>();
    auto done = took->get_future();
    std::thread([took, shared_receiver] {
      std::deque<int> out;
      shared_receiver->try_receive_all(out);
      took->set_value();
    }).detach();
    taken_during_wake = done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  });
  shared_receiver = std::make_shared<ChannelReceiver<int>>(std::move(receiver));
  ASSERT_EQ(shared_receiver->arm(), ChannelWait::armed);
  ASSERT_TRUE(sender.send(1));
  EXPECT_TRUE(taken_during_wake);
}

// Senders on several threads, a receiver that sleeps on a doorbell whenever it finds the
// channel empty: a wake-up lost between the receiver's look and its sleep would leave it
// asleep with items queued.
TEST(UnboundedChannel, AReceiverSleepingOnADoorbellMissesNothingFromManyThreads) {
  constexpr int kSenders = 4;
  constexpr int kEach = 20000;
  auto bell = Doorbell::create();
  ASSERT_TRUE(bell) << bell.error();
  auto doorbell = *bell;
  auto [sender, receiver] =
      make_unbounded_channel<std::pair<int, int>>([doorbell] { doorbell->ring(); });

  std::vector<int> next(kSenders, 0);
  bool in_order = true, lost_wake = false;
  std::thread consumer([&, receiver = std::move(receiver)]() mutable {
    std::deque<std::pair<int, int>> batch;
    for (;;) {
      if (receiver.try_receive_all(batch) == 0) {
        const ChannelWait wait = receiver.arm();
        if (wait == ChannelWait::ended) return;
        if (wait == ChannelWait::armed) {
          pollfd ready{doorbell->fd(), POLLIN, 0};
          if (poll(&ready, 1, 10000) != 1) {
            lost_wake = true;
            return;
          }
          doorbell->clear();
        }
        continue;
      }
      for (const auto& [from, n] : batch) {
        if (n != next[from]) in_order = false;
        next[from] = n + 1;
      }
      batch.clear();
    }
  });
  std::vector<std::thread> producers;
  for (int from = 0; from < kSenders; ++from)
    producers.emplace_back([from, mine = sender] {
      for (int n = 0; n < kEach; ++n) {
        ASSERT_TRUE(mine.send({from, n}));
        if (n % 64 == 0)
          std::this_thread::yield();  // let the receiver empty the queue now and then
      }
    });
  { auto drop = std::move(sender); }
  for (auto& producer : producers) producer.join();
  consumer.join();

  EXPECT_FALSE(lost_wake);
  EXPECT_TRUE(in_order);
  for (int from = 0; from < kSenders; ++from) EXPECT_EQ(next[from], kEach) << "sender " << from;
}

}  // namespace
}  // namespace vexo
