// The page's ws_connect: a spawned command whose answer is the new socket's id.
#include "command/args.hpp"
#include "command/command_bodies.hpp"
#include "net/doh/resolve_host.hpp"
#include "net/net.hpp"
#include "net/ws/ws_connect.hpp"

namespace vexo::commands {

void ws_connect(Net& net, CommandCall& call) {
  auto url = args::string(call, "url");
  if (!url) return call.responder.reject(url.error());
  auto channel_arg = args::value(call, "onEvent");
  if (!channel_arg) return call.responder.reject(channel_arg.error());
  // A call without a channel lookup gives null here and ends in the same rejection as a reference
  // that finds no channel.
  auto events = call.channels ? call.channels(**channel_arg) : nullptr;
  if (!events)
    return call.responder.reject(
        args::invalid_args(call.name, "onEvent", "invalid channel reference"));

  // The closure holds its own copy of net.dns, because it is called later, on the socket thread,
  // when this function may have returned.
  auto resolver = [dns = net.dns](const std::string& host, ResolveDone done) {
    resolve_host(dns, host, std::move(done));
  };
  // The responder is captured by copy for the same reason: the answer arrives after the return.
  connect_websocket(net, std::move(url).value(), std::move(events), std::move(resolver), WsLimits{},
                    [responder = call.responder](Result<std::uint32_t> id) {
                      if (id) {
                        responder.resolve(*id);
                      } else {
                        responder.reject(id.error());
                      }
                    });
}

}  // namespace vexo::commands
