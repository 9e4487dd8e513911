#pragma once
// Net as the tests build it, and net_fetch driven without a window.
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "command/command_call.hpp"
#include "net/net.hpp"
#include "net/net_config.hpp"

namespace vexo::testing {

// The product's configuration plus the test CA as a trusted root, with the DNS-over-HTTPS
// endpoint pinned to a loopback port where nothing listens.
NetConfig test_net_config();

// init_tls() and Net::create; a failure fails the calling test's process.
std::unique_ptr<Net> make_test_net(const NetConfig& config = test_net_config());

struct FetchOutcome {
  bool answered = false;
  bool ok = false;
  std::string text;             // the JSON answer's text, or the rejection
  nlohmann::ordered_json json;  // the parsed answer when ok

  int status() const { return json.at("status").get<int>(); }
  const nlohmann::ordered_json& headers() const { return json.at("headers"); }
  std::string body() const { return json.at("body").get<std::string>(); }
};

// net_fetch with the arguments {"request": request}.
FetchOutcome fetch(Net& net, const nlohmann::json& request,
                   std::chrono::milliseconds wait = std::chrono::seconds(15));
// net_fetch with any arguments.
FetchOutcome fetch_args(Net& net, CommandArgs args,
                        std::chrono::milliseconds wait = std::chrono::seconds(15));

}  // namespace vexo::testing
