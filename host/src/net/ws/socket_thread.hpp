#pragma once
// The one thread every native WebSocket runs on: its connect, its reader and writer and
// the delivery of its events. A socket's steps follow each other on that thread without a
// hand-over between workers (each one a thread wake, the bulk of a small message's cost on
// a multi-thread pool); the page's commands reach it through the socket's channel.
// Nothing that runs here may block: only socket I/O, timers and the event channels'
// non-blocking sends.
#include <boost/asio/io_context.hpp>

namespace vexo {

// Started on first use, never stopped: sockets may still be open when the process ends.
boost::asio::io_context& socket_io();

}  // namespace vexo
