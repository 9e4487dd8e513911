/*
 * Supplies what socket tests need around the connector: a Net that trusts the test CA, canned
 * resolvers, short limits and blocking waits. connect_and_wait turns the connector's callback into
 * a returned Result, so a test can stay sequential. One resolver answers during the call itself
 * and the other from a new thread, which exercises both ways a ResolveDone can arrive.
 */
#include "support/ws_test_net.hpp"

#include <boost/asio/ip/address.hpp>
#include <future>
#include <thread>

#include "net/net_config.hpp"
#include "net/ws/socket_tasks.hpp"
#include "support/test_pki.hpp"

namespace vexo::testing {

std::unique_ptr<Net> make_ws_test_net() {
  auto net = std::make_unique<Net>();
  auto config = std::make_shared<NetConfig>();
  config->extra_root_pems.push_back(test_pki().ca_pem);
  net->config = std::move(config);
  return net;
}

HostResolver loopback_resolver() {
  return [](const std::string& host, ResolveDone done) {
    std::string name = host;
    // "[::1]" has five characters, so substr(1, 3) leaves "::1", which make_address accepts.
    if (name.size() >= 2 && name.front() == '[') name = name.substr(1, name.size() - 2);
    if (name == "localhost") name = "127.0.0.1";
    boost::system::error_code ec;
    auto address = boost::asio::ip::make_address(name, ec);
    if (ec) return done(fail("no test address for " + host));
    done(ResolvedAddresses{address});
  };
}

HostResolver fixed_resolver(std::vector<std::string> addresses, std::shared_ptr<int> asked) {
  return [addresses = std::move(addresses), asked](const std::string&, ResolveDone done) {
    if (asked) ++*asked;
    ResolvedAddresses out;
    // make_address throws here on text that is not an IP literal, so the list must hold literals
    // and not host names.
    for (const auto& a : addresses) out.push_back(boost::asio::ip::make_address(a));
    // From another thread, as the application's resolver answers.
    std::thread([out, done = std::move(done)] { done(out); }).detach();
  };
}

WsLimits quick_ws_limits() {
  WsLimits limits;
  limits.connect_per_address = std::chrono::milliseconds(500);
  limits.handshake = std::chrono::milliseconds(500);
  limits.page_check = std::chrono::milliseconds(20);
  return limits;
}

Result<std::uint32_t> connect_and_wait(Net& net, const std::string& url,
                                       std::shared_ptr<EventChannel> events, HostResolver resolver,
                                       const WsLimits& limits) {
  // Shared with the callback, which may still come after the 30 seconds are over; the promise must
  // outlive this call for that late answer.
  auto promise = std::make_shared<std::promise<Result<std::uint32_t>>>();
  auto answer = promise->get_future();
  connect_websocket(net, url, std::move(events), std::move(resolver), limits,
                    [promise](Result<std::uint32_t> id) { promise->set_value(std::move(id)); });
  if (answer.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
    return fail("test: ws_connect did not answer");
  return answer.get();
}

bool wait_for_no_live_websockets(std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  // The count is checked before the deadline, so even a zero timeout gives true when no socket is
  // live.
  while (live_websockets() != 0) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace vexo::testing
