#pragma once
// Opens one native WebSocket for the page: URL check, resolution, TCP address by address,
// TLS for wss, the upgrade, registration in Net.sockets, the socket's tasks, then "open".
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "command/command_call.hpp"
#include "net/doh/resolve_host.hpp"
#include "net/ws/ws_limits.hpp"
#include "result.hpp"

namespace vexo {

struct Net;

// Answers the addresses of a host (an IPv6 literal comes with its brackets); `done` runs
// exactly once, on any thread.
using HostResolver = std::function<void(const std::string& host, ResolveDone done)>;

// The socket id, or the failure text of the first step that failed; `done` runs once, on
// the socket thread (so it must not block). Nothing is registered and no id is used unless the
// handshake succeeded.
using WsConnectDone = std::function<void(Result<std::uint32_t>)>;

void connect_websocket(Net& net, std::string url, std::shared_ptr<EventChannel> events,
                       HostResolver resolve, const WsLimits& limits, WsConnectDone done);

}  // namespace vexo
