#pragma once
// Driving the resolver and the DNS commands from tests, waiting for their answers.
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "net/doh/resolve_host.hpp"
#include "net/net.hpp"

namespace vexo::testing {

// resolve_host_with_source, waited for; an error text when it does not answer in time.
Result<DnsResolution> resolve_now(const std::shared_ptr<DohState>& state, const std::string& host,
                                  std::chrono::milliseconds wait = std::chrono::seconds(10));

struct DnsCommandOutcome {
  bool ok = false;
  std::string text;  // the JSON answer's text, or the rejection
};

// Runs net_set_dns, net_dns_status or net_resolve with `args` and waits for the answer.
DnsCommandOutcome dns_command(Net& net, const std::string& name, const nlohmann::json& args);

// The addresses as texts, in order.
std::vector<std::string> address_texts(const ResolvedAddresses& addresses);

// A name the system resolver of this machine answers that is not a localhost name
// (this host's own name), or nothing.
std::optional<std::string> system_resolvable_name();

}  // namespace vexo::testing
