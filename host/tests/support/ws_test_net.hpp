#pragma once
// A Net for socket tests (trusting the test PKI) and the resolvers such tests hand to the
// connector in place of the application's own.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/net.hpp"
#include "net/ws/ws_connect.hpp"
#include "net/ws/ws_limits.hpp"
#include "result.hpp"

namespace vexo::testing {

std::unique_ptr<Net> make_ws_test_net();

// Answers IP literals (brackets removed) and "localhost" (127.0.0.1); fails for others
// with "no test address for <host>".
HostResolver loopback_resolver();
// Answers the same addresses for every host and counts the questions.
HostResolver fixed_resolver(std::vector<std::string> addresses,
                            std::shared_ptr<int> asked = nullptr);

// Limits short enough for a test to see a time-out.
WsLimits quick_ws_limits();

// connect_websocket, waited for.
Result<std::uint32_t> connect_and_wait(Net& net, const std::string& url,
                                       std::shared_ptr<EventChannel> events,
                                       HostResolver resolver = loopback_resolver(),
                                       const WsLimits& limits = quick_ws_limits());

// Waits until every socket's tasks have ended (live_websockets() is 0).
bool wait_for_no_live_websockets(std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace vexo::testing
