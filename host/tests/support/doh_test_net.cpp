/*
 * Turns the callback-style resolver and the DNS commands into blocking calls a test can check. A
 * lookup is waited for through a promise, a command through a CallRecorder whose answer variant is
 * flattened into an ok flag and a text. The other helpers write addresses as text and look for a
 * name the system resolver can answer.
 */
#include "support/doh_test_net.hpp"

#include <netdb.h>
#include <unistd.h>

#include <future>

#include "command/command_bodies.hpp"
#include "overloaded.hpp"
#include "support/call_recorder.hpp"

namespace vexo::testing {

Result<DnsResolution> resolve_now(const std::shared_ptr<DohState>& state, const std::string& host,
                                  std::chrono::milliseconds wait) {
  // The callback shares ownership of the promise, so an answer that comes after the wait has run
  // out still has somewhere to go, although this frame is gone.
  auto promise = std::make_shared<std::promise<Result<DnsResolution>>>();
  auto future = promise->get_future();
  resolve_host_with_source(state, host, [promise](Result<DnsResolution> result) {
    promise->set_value(std::move(result));
  });
  if (future.wait_for(wait) != std::future_status::ready) return fail("no answer in time");
  return future.get();
}

DnsCommandOutcome dns_command(Net& net, const std::string& name, const nlohmann::json& args) {
  CallRecorder recorder;
  CommandCall call = recorder.call(name, args);
  // Any name other than these two runs net_resolve, a misspelt one included.
  if (name == "net_set_dns")
    commands::net_set_dns(net, call);
  else if (name == "net_dns_status")
    commands::net_dns_status(net, call);
  else
    commands::net_resolve(net, call);
  // Lets go of this frame's handle before waiting, so that only what the command itself kept can
  // still answer.
  call = CommandCall{};
  DnsCommandOutcome outcome;
  auto answer = recorder.wait(std::chrono::seconds(10));
  if (!answer) {
    outcome.text = "no answer";
    return outcome;
  }
  std::visit(overloaded{
                 [&](JsonTextAnswer& text) {
                   outcome.ok = true;
                   outcome.text = text.text;
                 },
                 [&](nlohmann::json& json) {
                   outcome.ok = true;
                   outcome.text = json.dump();
                 },
                 [&](BytesAnswer&) { outcome.text = "a DNS command answered raw bytes"; },
                 [&](RejectAnswer& reject) { outcome.text = reject.message; },
             },
             answer->answer);
  return outcome;
}

std::vector<std::string> address_texts(const ResolvedAddresses& addresses) {
  std::vector<std::string> texts;
  for (const auto& address : addresses) texts.push_back(address.to_string());
  return texts;
}

std::optional<std::string> system_resolvable_name() {
  char name[256] = {};
  // One byte is held back so that the zeroed buffer stays terminated even when a long name is cut.
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == 0) return std::nullopt;
  std::string text(name);
  if (text == "localhost") return std::nullopt;
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(text.c_str(), nullptr, &hints, &found) != 0) return std::nullopt;
  freeaddrinfo(found);
  return text;
}

}  // namespace vexo::testing
