// ws_send and ws_close over a Net whose socket table holds a stand-in socket: the test
// plays the writer task by reading the channel itself.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <optional>
#include <string>
#include <vector>

#include "command/dispatcher.hpp"
#include "net/net.hpp"
#include "support/call_recorder.hpp"

namespace vexo {
namespace {

using nlohmann::json;
using testing::CallRecorder;

// What the writer side has seen: the commands in order, and whether the channel ended.
struct Drained {
  std::vector<SocketCommand> commands;
  bool ended = false;
};

// Reads what is queued by re-arming the receive after each item. An empty item marks the end of
// the channel and stops the chain. While a sender is still alive no end arrives, so the 50 ms
// limit stops the wait and ended stays false.
Drained drain(SocketReceiver& receiver) {
  boost::asio::io_context io;
  Drained drained;
  // A std::function rather than a plain lambda, because the callback has to name itself to receive
  // again.
  std::function<void(std::optional<SocketCommand>)> next = [&](std::optional<SocketCommand> item) {
    if (!item) {
      drained.ended = true;
      return;
    }
    drained.commands.push_back(std::move(*item));
    receiver.async_receive(io.get_executor(), next);
  };
  receiver.async_receive(io.get_executor(), next);
  io.run_for(std::chrono::milliseconds(50));
  return drained;
}

// Gives each test its own Net with one open socket under kId, and keeps the receiving end in
// writer, where the test can read or close it.
class SocketCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    auto [sender, receiver] = make_unbounded_channel<SocketCommand>();
    // The sender is moved, not shared: the table entry is its only holder, so removing the entry
    // lets the channel end.
    net.sockets.emplace(kId, std::move(sender));
    writer = std::move(receiver);
  }

  // What an immediate command answered; it must have answered before dispatch returned.
  struct Outcome {
    std::optional<std::string> rejection;
    json value;
    // The rejection is checked first because a rejected outcome also carries a null value.
    bool is_null() const { return !rejection && value.is_null(); }
  };

  // Uses now(), so an answer that came late counts as a failure. The ASSERT macros need a function
  // returning void, which is why a missing answer is recorded with ADD_FAILURE and a placeholder
  // is returned.
  Outcome run(const std::string& name, json args) {
    CallRecorder recorder;
    EXPECT_TRUE(dispatch_command(net, recorder.call(name, std::move(args))));
    auto answer = recorder.now();
    if (!answer) {
      ADD_FAILURE() << name << " was not answered inline";
      return {"<no answer>", {}};
    }
    EXPECT_EQ(recorder.answers(), 1);
    if (answer->is_reject()) return {answer->rejection(), {}};
    return {std::nullopt, answer->json()};
  }

  static constexpr std::uint32_t kId = 7;
  Net net;
  SocketReceiver writer;
};

TEST_F(SocketCommands, SendQueuesTextsInOrder) {
  for (const char* text : {"one", "two", "three"})
    EXPECT_TRUE(run("ws_send", json{{"id", kId}, {"data", text}}).is_null());
  auto seen = drain(writer);
  ASSERT_EQ(seen.commands.size(), 3u);
  const char* expected[] = {"one", "two", "three"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(seen.commands[i].kind, SocketCommand::Kind::Send);
    EXPECT_EQ(seen.commands[i].text, expected[i]);
  }
  EXPECT_FALSE(seen.ended) << "the table still holds the socket's sender";
}

// All three ids are valid u32 values, so they get past argument reading and fail at the table
// lookup. The drain then confirms that nothing leaked to socket 7.
TEST_F(SocketCommands, SendToUnknownOrZeroIdIsClosed) {
  for (std::uint32_t id : {0u, 8u, 4294967295u}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(run("ws_send", json{{"id", id}, {"data", "x"}}).rejection, "socket is closed");
  }
  EXPECT_TRUE(drain(writer).commands.empty());
}

// Both arguments are read before anything is queued, so a good id alone leaves the channel empty.
TEST_F(SocketCommands, SendWithoutDataSendsNothing) {
  EXPECT_EQ(run("ws_send", json{{"id", kId}}).rejection,
            "invalid args `data` for command `ws_send`: command ws_send missing required key data");
  EXPECT_TRUE(drain(writer).commands.empty());
}

// The lookup succeeds here and the send itself fails, yet the caller sees the same text as for an
// unknown id.
TEST_F(SocketCommands, SendAfterTheWriterEndedIsClosed) {
  writer.close();  // the writer task is gone, its entry still in the table
  EXPECT_EQ(run("ws_send", json{{"id", kId}, {"data", "x"}}).rejection, "socket is closed");
}

// Ending the channel must not discard what is already queued: the writer gets the text, then
// Close, and only then the end.
TEST_F(SocketCommands, CloseQueuesCloseThenEndsTheChannel) {
  EXPECT_TRUE(run("ws_send", json{{"id", kId}, {"data", "last"}}).is_null());
  EXPECT_TRUE(run("ws_close", json{{"id", kId}}).is_null());
  {
    // The inner scope frees the mutex before the next dispatch, which works on the same table from
    // this thread.
    std::lock_guard lock(net.sockets_mutex);
    EXPECT_EQ(net.sockets.count(kId), 0u);
  }
  auto seen = drain(writer);
  ASSERT_EQ(seen.commands.size(), 2u);
  EXPECT_EQ(seen.commands[0].text, "last");
  EXPECT_EQ(seen.commands[1].kind, SocketCommand::Kind::Close);
  EXPECT_TRUE(seen.ended) << "the stored sender must be released by ws_close";

  EXPECT_EQ(run("ws_send", json{{"id", kId}, {"data", "late"}}).rejection, "socket is closed");
  EXPECT_TRUE(run("ws_close", json{{"id", kId}}).is_null()) << "a second close answers null";
}

// Closing is idempotent for the caller. With the writer gone the Close cannot be delivered, but
// the entry must still leave the table, as the final check shows.
TEST_F(SocketCommands, CloseOfUnknownOrEndedSocketAnswersNull) {
  EXPECT_TRUE(run("ws_close", json{{"id", 99}}).is_null());
  writer.close();
  EXPECT_TRUE(run("ws_close", json{{"id", kId}}).is_null());
  std::lock_guard lock(net.sockets_mutex);
  EXPECT_TRUE(net.sockets.empty());
}

// Opens a second socket under id 8 and closes 7; a text sent to 8 must still arrive, and be the
// only item there.
TEST_F(SocketCommands, OtherSocketsAreUntouchedByClose) {
  auto [other_sender, other_writer] = make_unbounded_channel<SocketCommand>();
  net.sockets.emplace(kId + 1, std::move(other_sender));
  EXPECT_TRUE(run("ws_close", json{{"id", kId}}).is_null());
  EXPECT_TRUE(run("ws_send", json{{"id", kId + 1}, {"data", "still here"}}).is_null());
  auto seen = drain(other_writer);
  ASSERT_EQ(seen.commands.size(), 1u);
  EXPECT_EQ(seen.commands[0].text, "still here");
}

}  // namespace
}  // namespace vexo
