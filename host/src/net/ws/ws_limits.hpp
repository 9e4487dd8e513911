#pragma once
// The bounds of one native WebSocket. The product uses the defaults; tests shorten the
// time-outs so that a silent peer fails within a test's patience.
#include <chrono>
#include <cstddef>

namespace vexo {

struct WsLimits {
  // Each TCP connection attempt, address by address.
  std::chrono::milliseconds connect_per_address{8000};
  // TLS and the HTTP upgrade together, from the moment TCP is connected; also the wait for
  // the peer's answer to our close frame. Without it a peer that accepts and then stays
  // silent would hold ws_connect (and the page's "connecting" state) for ever.
  std::chrono::milliseconds handshake{8000};
  // How often a socket checks that the page that opened it still exists.
  std::chrono::milliseconds page_check{1000};
  // A larger incoming message (or frame) is refused: the socket is closed with 1009.
  std::size_t message_max = std::size_t{64} << 20;
};

}  // namespace vexo
