/*
 * Builds the Net the tests use and runs net_fetch through it as a blocking call. fetch() wraps a
 * request into command arguments, and fetch_args() records the answer and flattens its variant
 * into a FetchOutcome. The default configuration trusts the test CA on top of the product's
 * settings.
 */
#include "support/http_test_net.hpp"

#include <cstdio>
#include <cstdlib>

#include "command/command_bodies.hpp"
#include "net/tls/init_tls.hpp"
#include "overloaded.hpp"
#include "support/call_recorder.hpp"
#include "support/test_pki.hpp"

namespace vexo::testing {

NetConfig test_net_config() {
  NetConfig config = NetConfig::product();
  config.extra_root_pems = {test_pki().ca_pem};
  config.doh_host = "doh.vexo.test";
  config.doh_addresses = {"127.0.0.1"};
  config.doh_port = 9;  // discard: nothing listens there in the test namespace
  config.doh_url = "https://doh.vexo.test:9/resolve";
  return config;
}

std::unique_ptr<Net> make_test_net(const NetConfig& config) {
  // TLS is initialised before Net::create. Either failure prints its error and aborts, so callers
  // have no error to handle.
  if (auto tls = init_tls(); !tls) {
    std::fprintf(stderr, "init_tls: %s\n", tls.error().c_str());
    std::abort();
  }
  auto net = Net::create(config);
  if (!net) {
    std::fprintf(stderr, "Net::create: %s\n", net.error().c_str());
    std::abort();
  }
  return std::move(net).value();
}

FetchOutcome fetch_args(Net& net, CommandArgs args, std::chrono::milliseconds wait) {
  CallRecorder recorder;
  CommandCall call = recorder.call("net_fetch", std::move(args));
  commands::net_fetch(net, call);
  call = CommandCall{};  // only the pending request keeps the answer handle now
  FetchOutcome outcome;
  auto answer = recorder.wait(wait);
  // A timeout leaves answered false, while a rejection sets answered and leaves ok false, so a
  // test can tell the two apart.
  if (!answer) return outcome;
  outcome.answered = true;
  std::visit(overloaded{
                 [&](JsonTextAnswer& text) {
                   outcome.ok = true;
                   outcome.text = text.text;
                   // Parsing into ordered_json keeps the keys in the order of the text, which a
                   // plain nlohmann::json would sort.
                   outcome.json = nlohmann::ordered_json::parse(text.text);
                 },
                 [&](nlohmann::json& json) {
                   outcome.ok = true;
                   outcome.text = json.dump();
                   outcome.json = nlohmann::ordered_json::parse(outcome.text);
                 },
                 [&](BytesAnswer&) { outcome.text = "net_fetch answered raw bytes"; },
                 [&](RejectAnswer& reject) { outcome.text = reject.message; },
             },
             answer->answer);
  return outcome;
}

FetchOutcome fetch(Net& net, const nlohmann::json& request, std::chrono::milliseconds wait) {
  // The nested braces make an object with the single key "request", not an array.
  return fetch_args(net, nlohmann::json{{"request", request}}, wait);
}

}  // namespace vexo::testing
