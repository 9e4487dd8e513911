#pragma once
// The two tasks that serve one open WebSocket: the writer turns the page's commands into
// frames, the reader turns the peer's frames into events. Both run on the socket thread;
// the connection is released when both have ended.
#include <boost/asio/ssl/context.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "command/command_call.hpp"
#include "net/ws/socket_command.hpp"
#include "net/ws/ws_limits.hpp"
#include "net/ws/ws_stream.hpp"

namespace vexo {

struct Net;

// Starts the writer, then the reader, of socket `id`, whose handshake has completed and
// whose command channel's sender is (or is about to be) in Net.sockets. Call on the
// stream's executor. `tls` is the context a TLS stream refers to (null for plain ws).
// Net must outlive the tasks (it lives for the process).
template <class WebSocket>
void start_socket_tasks(Net& net, std::uint32_t id, std::unique_ptr<WebSocket> ws,
                        std::shared_ptr<boost::asio::ssl::context> tls, SocketReceiver commands,
                        std::shared_ptr<EventChannel> events, const WsLimits& limits);

extern template void start_socket_tasks<PlainWebSocket>(Net&, std::uint32_t,
                                                        std::unique_ptr<PlainWebSocket>,
                                                        std::shared_ptr<boost::asio::ssl::context>,
                                                        SocketReceiver,
                                                        std::shared_ptr<EventChannel>,
                                                        const WsLimits&);
extern template void start_socket_tasks<TlsWebSocket>(Net&, std::uint32_t,
                                                      std::unique_ptr<TlsWebSocket>,
                                                      std::shared_ptr<boost::asio::ssl::context>,
                                                      SocketReceiver, std::shared_ptr<EventChannel>,
                                                      const WsLimits&);

// What the host does for a page that can no longer close its socket (it reloaded or
// closed): the same as ws_close, queue a close request and drop the table entry. False
// when the writer had already ended, so no close frame will be written.
bool abandon_socket(Net& net, std::uint32_t id);

// Connections whose tasks have not both ended yet.
std::size_t live_websockets();

}  // namespace vexo
