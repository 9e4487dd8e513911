/*
 * Tries the addresses strictly in turn on one stream, so the waits add up: three silent addresses
 * at 8000 ms each take 24 seconds before the failure comes back.
 */
#include "net/ws/tcp_connect.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/error.hpp>
#include <sstream>

namespace vexo {

namespace asio = boost::asio;
namespace beast = boost::beast;

namespace {
std::string endpoint_text(const asio::ip::tcp::endpoint& endpoint) {
  std::ostringstream out;
  out << endpoint;  // 127.0.0.1:80, [::1]:80
  return out.str();
}
}  // namespace

asio::awaitable<Result<void>> connect_in_order(beast::tcp_stream& stream,
                                               std::vector<asio::ip::address> addresses,
                                               std::uint16_t port,
                                               std::chrono::milliseconds per_address) {
  std::string failure = "no addresses";
  for (const auto& address : addresses) {
    beast::error_code ignored;
    stream.socket().close(ignored);  // a failed attempt's socket is not reused
    const asio::ip::tcp::endpoint endpoint(address, port);
    stream.expires_after(per_address);
    auto [ec] = co_await stream.async_connect(endpoint, asio::as_tuple(asio::use_awaitable));
    // The deadline belongs to the stream, not to the connect; left set, it could time out a later
    // read or write on the open connection.
    stream.expires_never();
    if (!ec) co_return Result<void>{};
    // Only Beast's own expiry gets the text with the endpoint; a time-out reported by the system
    // keeps the system's text.
    failure = ec == beast::error::timeout ? "timeout connecting to " + endpoint_text(endpoint)
                                          : ec.message();
  }
  co_return fail(failure);
}

}  // namespace vexo
