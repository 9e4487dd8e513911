/*
 * Checks how a command name is resolved and how its call is answered. The name tests run
 * match_command over a table of known commands and a list of near misses. The dispatch tests hand
 * calls made by a CallRecorder to dispatch_command, then look at the answer and the thread it came
 * from. An immediate command has answered by the time dispatch returns, so its test reads now(),
 * while spawned ones answer from a runtime task and need wait(). For an unknown name dispatch
 * returns false and the caller keeps the call.
 */
#include "command/dispatcher.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "net/net.hpp"
#include "support/call_recorder.hpp"

namespace vexo {
namespace {

using testing::CallRecorder;

// The expected outcome for one name; immediate means answered inside dispatch, on the calling
// thread.
struct Known {
  const char* name;
  CommandId id;
  bool immediate;
};

// Five immediate commands come first, then nine spawned ones. A new command needs a row here and a
// higher count in the test below.
const std::vector<Known> kCommands = {
    {"ws_send", CommandId::ws_send, true},
    {"ws_close", CommandId::ws_close, true},
    {"net_set_dns", CommandId::net_set_dns, true},
    {"net_dns_status", CommandId::net_dns_status, true},
    {"push_supported", CommandId::push_supported, true},
    {"net_fetch", CommandId::net_fetch, false},
    {"net_upload", CommandId::net_upload, false},
    {"net_download", CommandId::net_download, false},
    {"ws_connect", CommandId::ws_connect, false},
    {"net_resolve", CommandId::net_resolve, false},
    {"secure_get", CommandId::secure_get, false},
    {"secure_set", CommandId::secure_set, false},
    {"secure_delete", CommandId::secure_delete, false},
    {"push_token", CommandId::push_token, false},
};

TEST(CommandNames, EachOfTheFourteenMatchesItselfWithItsKind) {
  // Pins the size of the table, so a dropped row fails instead of quietly testing less.
  ASSERT_EQ(kCommands.size(), 14u);
  for (const auto& known : kCommands) {
    SCOPED_TRACE(known.name);
    auto id = match_command(known.name);
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(*id, known.id);
    EXPECT_EQ(is_immediate(*id), known.immediate);
  }
}

// Several entries have the same length as a real command, so a match on length or on a prefix
// alone would be caught. The last two pass an explicit length to keep their embedded NUL: without
// it the first would shrink to a plain ws_send and match.
TEST(CommandNames, NearMissesAreUnknown) {
  const std::vector<std::string> unknown = {
      "",
      "ws_sen",           // 6 bytes: below every command
      "secure_delete_x",  // 15 bytes: above every command
      "net_dns_status_",  // 15 bytes, a command with one character appended
      "ws_sendx",         // 8 bytes, shares its length with ws_close
      "secure_gett",      // 11 bytes, shares its length with net_resolve
      "push_tokens",
      "net_fetch ",
      "WS_SEND",
      "Net_fetch",
      "secure_GET",
      "Push_Supported",
      "plugin:app|name",
      std::string("ws_send\0", 8),
      std::string("ws_se\0d", 7),
  };
  for (const auto& name : unknown) {
    SCOPED_TRACE("name: " + name);
    EXPECT_FALSE(match_command(name).has_value());
  }
}

TEST(Dispatch, UnknownNameIsLeftToTheShellUntouched) {
  Net net;
  for (const std::string name : {"ws_sen", "net_dns_status_", "Secure_get", "ws_sendx"}) {
    SCOPED_TRACE(name);
    CallRecorder one;
    auto call = one.call(name, nlohmann::json{{"id", 1}});
    // std::move is only a cast, so reading call afterwards relies on dispatch taking nothing from
    // it when it returns false.
    EXPECT_FALSE(dispatch_command(net, std::move(call)));
    // Nothing was moved out and nothing answered: the shell still owns a whole call.
    EXPECT_EQ(call.name, name);
    EXPECT_EQ(std::get<nlohmann::json>(call.args), (nlohmann::json{{"id", 1}}));
    EXPECT_FALSE(call.responder.answered());
    // Answering through the same call proves that its responder is still usable.
    reject_unknown_command(call);
    auto answer = one.wait();
    ASSERT_TRUE(answer && answer->is_reject());
    EXPECT_EQ(answer->rejection(), "Command " + name + " not found");
  }
}

TEST(Dispatch, ImmediateCommandIsAnsweredBeforeDispatchReturns) {
  Net net;
  CallRecorder recorder;
  ASSERT_TRUE(dispatch_command(net, recorder.call("push_supported", nlohmann::json::object())));
  auto answer = recorder.now();
  ASSERT_TRUE(answer.has_value()) << "an immediate command must not be deferred";
  // The thread id shows that the answer was given inline, not by a task that happened to finish
  // early.
  EXPECT_EQ(answer->thread, std::this_thread::get_id());
  ASSERT_TRUE(answer->is_json());
  EXPECT_EQ(answer->json(), false);
}

TEST(Dispatch, SpawnedCommandIsAnsweredFromARuntimeTask) {
  Net net;
  // An invalid key ends secure_get before any store is touched, so this runs anywhere.
  CallRecorder recorder;
  ASSERT_TRUE(dispatch_command(net, recorder.call("secure_get", nlohmann::json{{"key", "a b"}})));
  auto answer = recorder.wait();
  ASSERT_TRUE(answer.has_value());
  EXPECT_NE(answer->thread, std::this_thread::get_id());
  ASSERT_TRUE(answer->is_reject());
  EXPECT_EQ(answer->rejection(), "invalid key");
  EXPECT_EQ(recorder.answers(), 1);
}

TEST(Dispatch, SpawnedCallsAreAnsweredEachExactlyOnce) {
  Net net;
  std::vector<CallRecorder> recorders(50);
  for (std::size_t i = 0; i < recorders.size(); ++i) {
    // Odd calls carry a config of the wrong type and even ones carry none, so each ends in a
    // rejection by one of two paths. All 50 are dispatched before the first wait, which lets them
    // overlap.
    auto args = i % 2 ? nlohmann::json{{"config", 1}} : nlohmann::json::object();
    ASSERT_TRUE(dispatch_command(net, recorders[i].call("push_token", args)));
  }
  for (auto& recorder : recorders) {
    auto answer = recorder.wait();
    ASSERT_TRUE(answer && answer->is_reject());
    EXPECT_EQ(recorder.answers(), 1);
  }
}

}  // namespace
}  // namespace vexo
