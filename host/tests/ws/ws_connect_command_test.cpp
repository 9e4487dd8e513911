/*
 * Runs the ws_connect command body against a local test server, from JSON arguments to recorded
 * answer. A good call opens a socket, reports open on its channel and answers the id; a malformed
 * one is rejected before an id is taken; a failed connect turns its error text into the rejection.
 * The answer comes asynchronously, so each call has its own CallRecorder and the test blocks in
 * wait() before it looks at anything else.
 */
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "command/command_bodies.hpp"
#include "net/ws/socket_tasks.hpp"
#include "support/ws_event_recorder.hpp"
#include "support/ws_test_net.hpp"
#include "ws_test_helpers.hpp"

namespace vexo::testing {
namespace {

using nlohmann::json;

// A ws_connect call whose onEvent argument names `channel` when it is 7.
CommandCall connect_call(const CallRecorder& recorder, json args,
                         std::shared_ptr<WsEventRecorder> channel) {
  auto call = recorder.call("ws_connect", std::move(args));
  // The lambda holds its own shared_ptr, so the recorder lives as long as the call keeps this
  // function. Any reference but 7 gives null, which the command must turn into "invalid channel
  // reference"; the case with onEvent 8 relies on it.
  call.channels = [channel](const json& ref) -> std::shared_ptr<EventChannel> {
    return ref == 7 ? channel : nullptr;
  };
  return call;
}

TEST(WsConnectCommand, OpensThroughTheApplicationsResolverAndAnswersTheId) {
  auto net = make_ws_test_net();
  auto events = std::make_shared<WsEventRecorder>();
  WsTestServer server(WsTestServer::echo());
  CallRecorder recorder;
  auto call = connect_call(recorder, {{"url", server.url("/v1/ws")}, {"onEvent", 7}}, events);
  commands::ws_connect(*net, call);
  auto answer = recorder.wait();
  ASSERT_TRUE(answer && answer->is_json()) << (answer ? answer->rejection() : "no answer");
  EXPECT_EQ(answer->json(), json(1));

  ASSERT_TRUE(call_ws_send(*net, 1, "ping?").is_json());
  ASSERT_TRUE(events->wait_for_messages(1));
  EXPECT_EQ(events->events(), (std::vector<std::string>{R"({"type":"open"})",
                                                        R"({"type":"message","data":"ping?"})"}));
  // There is no fixture to clean up here, so the test closes its socket and waits for the tasks to
  // end before net is destroyed.
  call_ws_close(*net, 1);
  EXPECT_TRUE(wait_for_no_live_websockets());
}

TEST(WsConnectCommand, RefusesMissingOrWrongArgumentsWithTheContractsTexts) {
  auto net = make_ws_test_net();
  auto events = std::make_shared<WsEventRecorder>();
  const std::pair<json, const char*> cases[] = {
      {json::object({{"onEvent", 7}}),
       "invalid args `url` for command `ws_connect`: command ws_connect missing required key url"},
      {json{{"url", 5}, {"onEvent", 7}},
       "invalid args `url` for command `ws_connect`: invalid type: integer `5`, expected a string"},
      {json{{"url", "ws://127.0.0.1/"}},
       "invalid args `onEvent` for command `ws_connect`: command ws_connect missing required key "
       "onEvent"},
      {json{{"url", "ws://127.0.0.1/"}, {"onEvent", 8}},
       "invalid args `onEvent` for command `ws_connect`: invalid channel reference"},
  };
  for (const auto& [args, text] : cases) {
    CallRecorder recorder;
    auto call = connect_call(recorder, args, events);
    commands::ws_connect(*net, call);
    auto answer = recorder.wait();
    ASSERT_TRUE(answer && answer->is_reject()) << args.dump();
    EXPECT_EQ(answer->rejection(), text);
  }
  EXPECT_TRUE(events->events().empty());
  // Still at its starting value: a call refused for its arguments uses up no id, so the next good
  // connect would answer 1.
  EXPECT_EQ(net->next_socket_id.load(), 0u);
}

TEST(WsConnectCommand, AFailedConnectRejectsWithItsText) {
  auto net = make_ws_test_net();
  CallRecorder recorder;
  auto call = connect_call(recorder, {{"url", "http://127.0.0.1/"}, {"onEvent", 7}},
                           std::make_shared<WsEventRecorder>());
  commands::ws_connect(*net, call);
  auto answer = recorder.wait();
  ASSERT_TRUE(answer && answer->is_reject());
  EXPECT_EQ(answer->rejection(), "unsupported scheme http");
}

}  // namespace
}  // namespace vexo::testing
