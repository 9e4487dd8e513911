#pragma once
// TCP to the resolver's addresses, one after another, each attempt under its own deadline.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <chrono>
#include <cstdint>
#include <vector>

#include "result.hpp"

namespace vexo {

// Connects `stream` to the first address that accepts; else fails with the last failure's
// text: the system's error text, "timeout connecting to <address>:<port>", or "no
// addresses" for an empty list. The stream is connected in place (never moved), so the
// WebSocket layered over it can be built before the connection exists.
boost::asio::awaitable<Result<void>> connect_in_order(
    boost::beast::tcp_stream& stream, std::vector<boost::asio::ip::address> addresses,
    std::uint16_t port, std::chrono::milliseconds per_address);

}  // namespace vexo
