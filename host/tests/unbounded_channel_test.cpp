#include "runtime/unbounded_channel.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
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
  receiver.close();
  EXPECT_FALSE(sender.send(2));
  EXPECT_TRUE(sender.closed());
}

}  // namespace
}  // namespace vexo
