// net_set_dns and net_dns_status answer at once on the dispatcher's thread and only copy
// or replace the resolver's state; net_resolve runs a resolution on the runtime.
#include "command/args.hpp"
#include "command/command_bodies.hpp"
#include "net/doh/dns_mode.hpp"
#include "net/doh/doh_state.hpp"
#include "net/doh/resolve_host.hpp"
#include "net/http/parse_http_url.hpp"
#include "net/net.hpp"

namespace vexo::commands {

void net_set_dns(Net& net, CommandCall& call) {
  // The copy shares its answer state with call.responder, so an answer through either handle
  // counts for both.
  const Responder responder = call.responder;
  auto argument = args::value(call, "mode");
  if (!argument) return responder.reject(argument.error());
  auto mode = read_dns_mode(**argument);
  if (!mode) return responder.reject(args::invalid_args(call.name, "mode", mode.error()));
  if (mode->kind == DnsMode::Kind::custom) {
    // Only checked: the mode keeps the text exactly as given.
    auto url = parse_http_url(mode->url);
    // The parsed URL is used for the https check and then discarded; set_mode receives the text
    // held in mode.
    if (!url) return responder.reject(url.error());
    if (url->scheme != "https") return responder.reject("custom DoH endpoint must use https");
  }
  // Checked after the argument, so a malformed mode is reported even when there is no resolver
  // state.
  if (!net.dns) return responder.reject("the network stack is not available");
  set_mode(*net.dns, std::move(mode).value());
  responder.resolve(nullptr);
}

void net_dns_status(Net& net, CommandCall& call) {
  const Responder responder = call.responder;
  if (!net.dns) return responder.reject("the network stack is not available");
  const DnsMode mode = current_mode(*net.dns).mode;
  // Mode and source are read under separate locks, so a resolution or mode change in between can
  // pair values from different moments.
  const auto source = last_source(*net.dns);
  // Assembled as text to keep mode first; a nlohmann::json object would sort lastSource ahead of
  // it. Before any source has been recorded, lastSource is null.
  std::string text = R"({"mode":)" + dns_mode_json(mode) + R"(,"lastSource":)";
  text += source ? "\"" + std::string(dns_source_name(*source)) + "\"" : "null";
  responder.resolve_json_text(text + "}");
}

void net_resolve(Net& net, CommandCall& call) {
  const Responder responder = call.responder;
  auto host = args::string(call, "host");
  if (!host) return responder.reject(host.error());
  if (!net.dns) return responder.reject("the network stack is not available");
  // The callback runs later on a runtime worker, when this call may have returned, so it owns a
  // copy of the responder rather than a reference to the call.
  resolve_host_with_source(net.dns, *host, [responder](Result<DnsResolution> resolution) {
    if (!resolution) return responder.reject(resolution.error());
    nlohmann::json addresses = nlohmann::json::array();
    for (const auto& address : resolution->addresses) addresses.push_back(address.to_string());
    responder.resolve_json_text(R"({"addresses":)" + addresses.dump() + R"(,"source":")" +
                                dns_source_name(resolution->source) + "\"}");
  });
}

}  // namespace vexo::commands
