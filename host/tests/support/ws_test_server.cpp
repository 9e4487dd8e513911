/*
 * Runs a WebSocket server on one background thread and lets a test's coroutine play the peer.
 * WsTestServer listens from its constructor on, accept_loop takes connections, and serve wraps
 * each socket in a WsPeer and awaits the script on it. WsPeer hides a plain or TLS stream behind a
 * variant and gets I/O errors as values instead of exceptions. A script has to call accept before
 * it reads or writes messages. Connections share the thread, so a script that blocks instead of
 * awaiting holds up the others.
 */
#include "support/ws_test_server.hpp"

#include <openssl/ssl.h>
#include <pthread.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <variant>

#include "support/test_pki.hpp"

namespace vexo::testing {

namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
using asio::ip::tcp;

namespace {
// Makes a co_await yield the error code as the first tuple element, where plain use_awaitable
// would throw.
constexpr auto kAsTuple = asio::as_tuple(asio::use_awaitable);

using PlainServerWs = websocket::stream<tcp::socket>;
using TlsServerWs = websocket::stream<asio::ssl::stream<tcp::socket>>;

// Where a connection's SSL object points to its peer (Asio keeps the app data slot).
int peer_index() {
  // The slot number is process-wide and reserved once, on first use; the static keeps it the same
  // for later calls.
  static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

// Records the client's ALPN list on its peer and agrees to http/1.1 when offered.
int select_alpn(SSL* ssl, const unsigned char** out, unsigned char* out_len,
                const unsigned char* in, unsigned int in_len, void*) {
  auto* peer = static_cast<WsPeer*>(SSL_get_ex_data(ssl, peer_index()));
  std::string offered;
  // The list is a run of length-prefixed names: 2 "h2" 8 "http/1.1" becomes "h2,http/1.1". min
  // keeps a length that overstates the rest from reading past the end.
  for (unsigned i = 0; i < in_len;) {
    unsigned len = in[i++];
    if (!offered.empty()) offered += ",";
    offered.append(reinterpret_cast<const char*>(in + i), std::min(len, in_len - i));
    i += len;
  }
  if (peer) peer->alpn_offered = offered;
  // In the same length-prefixed form, 8 being the length of "http/1.1". Static, because OpenSSL
  // may hand back a pointer into it that is read after this function returns.
  static const unsigned char kHttp11[] = {8, 'h', 't', 't', 'p', '/', '1', '.', '1'};
  unsigned char* chosen = nullptr;
  if (SSL_select_next_proto(&chosen, out_len, kHttp11, sizeof kHttp11, in, in_len) ==
      OPENSSL_NPN_NEGOTIATED) {
    *out = chosen;
    return SSL_TLSEXT_ERR_OK;
  }
  // Without a common protocol the handshake goes on with no ALPN answer instead of failing.
  return SSL_TLSEXT_ERR_NOACK;
}
}  // namespace

// Both stream types live in one variant, so the coroutines are written once. A visitor has to
// return the same type for either alternative, as std::visit demands.
struct WsPeer::Streams {
  template <class T, class... Args>
  explicit Streams(std::in_place_type_t<T> kind, Args&&... args)
      : ws(kind, std::forward<Args>(args)...) {}

  std::variant<PlainServerWs, TlsServerWs> ws;

  template <class F>
  decltype(auto) visit(F&& f) {
    return std::visit(std::forward<F>(f), ws);
  }
  tcp::socket& socket() {
    return std::visit([](auto& s) -> tcp::socket& { return beast::get_lowest_layer(s); }, ws);
  }
};

WsPeer::WsPeer(std::unique_ptr<Streams> streams, bool tls)
    : streams_(std::move(streams)), tls_(tls) {}

// Runs when the script has ended, whichever way it left. After drop or reset the socket is already
// closed, and the resulting errors are ignored.
WsPeer::~WsPeer() {
  beast::error_code ignored;
  auto& socket = streams_->socket();
  socket.shutdown(tcp::socket::shutdown_both, ignored);
  socket.close(ignored);
}

asio::awaitable<bool> WsPeer::read_request() {
  if (request_read_) co_return true;
  // Set before the work starts, so a script may call this first to look at the request and the
  // call inside accept or refuse does not read a second one.
  request_read_ = true;
  if (tls_) {
    auto& ssl = std::get<TlsServerWs>(streams_->ws).next_layer();
    // Must come before the handshake, because select_alpn runs during it and finds the peer
    // through this slot.
    SSL_set_ex_data(ssl.native_handle(), peer_index(), this);
    auto [ec] = co_await ssl.async_handshake(asio::ssl::stream_base::server, kAsTuple);
    if (ec) {
      failure = ec.message();
      co_return false;
    }
    const char* name = SSL_get_servername(ssl.native_handle(), TLSEXT_NAMETYPE_host_name);
    server_name = name ? name : "";
  }
  // Reads HTTP from the layer below the WebSocket stream, which is the TLS stream or the bare
  // socket, since no upgrade has happened yet.
  auto [ec, n] = co_await streams_->visit(
      [&](auto& ws) { return http::async_read(ws.next_layer(), buffer_, request_, kAsTuple); });
  if (ec) failure = ec.message();
  co_return !ec;
}

asio::awaitable<bool> WsPeer::accept() {
  if (!co_await read_request()) co_return false;
  auto [ec] = co_await streams_->visit([&](auto& ws) {
    // 268435456 bytes (256 MiB), above Beast's default of 16 MiB, so tests can send large
    // messages.
    ws.read_message_max(std::size_t{256} << 20);
    return ws.async_accept(request_, kAsTuple);
  });
  if (ec) failure = ec.message();
  co_return !ec;
}

asio::awaitable<void> WsPeer::refuse(unsigned status) {
  if (!co_await read_request()) co_return;
  http::response<http::string_body> response{static_cast<http::status>(status), 11};
  response.set(http::field::connection, "close");
  response.body() = "refused";
  // Sets Content-Length from the body, 7 for "refused", so the client knows where the answer ends.
  response.prepare_payload();
  co_await streams_->visit(
      [&](auto& ws) { return http::async_write(ws.next_layer(), response, kAsTuple); });
  drop();
}

asio::awaitable<std::optional<std::string>> WsPeer::read_text() {
  for (;;) {
    // A fresh buffer for each message, so the bytes of a skipped binary message do not end up in
    // front of the next text.
    beast::flat_buffer message;
    bool text = false;
    auto [ec, n] =
        co_await streams_->visit([&](auto& ws) { return ws.async_read(message, kAsTuple); });
    if (ec == websocket::error::closed) {
      // Beast keeps the client's close frame in the stream, and it is copied out here because the
      // stream goes when the script ends.
      peer_close = streams_->visit([](auto& ws) { return ws.reason(); });
      co_return std::nullopt;
    }
    if (ec) {
      failure = ec.message();
      co_return std::nullopt;
    }
    text = streams_->visit([](auto& ws) { return ws.got_text(); });
    if (!text) {
      ++binary_messages;
      continue;
    }
    co_return beast::buffers_to_string(message.data());
  }
}

asio::awaitable<bool> WsPeer::send_text(std::string text) {
  auto [ec, n] = co_await streams_->visit([&](auto& ws) {
    // The text or binary mode sticks to the stream, so both send methods set it before they write.
    ws.text(true);
    return ws.async_write(asio::buffer(text), kAsTuple);
  });
  if (ec) failure = ec.message();
  co_return !ec;
}

asio::awaitable<bool> WsPeer::send_binary(std::string bytes) {
  auto [ec, n] = co_await streams_->visit([&](auto& ws) {
    ws.binary(true);
    return ws.async_write(asio::buffer(bytes), kAsTuple);
  });
  if (ec) failure = ec.message();
  co_return !ec;
}

// True means the ping was written, not that a pong came back.
asio::awaitable<bool> WsPeer::ping() {
  auto [ec] = co_await streams_->visit(
      [&](auto& ws) { return ws.async_ping(websocket::ping_data{}, kAsTuple); });
  if (ec) failure = ec.message();
  co_return !ec;
}

asio::awaitable<void> WsPeer::close(std::uint16_t code, std::string reason) {
  websocket::close_reason frame;
  // With code 0 the frame stays default-built, which Beast sends without a payload; reason is then
  // unused.
  if (code != 0) frame = websocket::close_reason(static_cast<websocket::close_code>(code), reason);
  auto [ec] = co_await streams_->visit([&](auto& ws) { return ws.async_close(frame, kAsTuple); });
  if (ec) failure = ec.message();
}

void WsPeer::drop() {
  beast::error_code ignored;
  streams_->socket().shutdown(tcp::socket::shutdown_both, ignored);
  streams_->socket().close(ignored);
}

void WsPeer::reset() {
  beast::error_code ignored;
  // Linger with a zero time makes close discard unsent data and send a reset in place of the FIN
  // that drop sends.
  streams_->socket().set_option(asio::socket_base::linger(true, 0), ignored);
  streams_->socket().close(ignored);
}

asio::awaitable<void> WsPeer::stay_silent() {
  asio::steady_timer forever(co_await asio::this_coro::executor);
  // An expiry that is not reached: the script stays suspended here until the io_context goes.
  forever.expires_at(asio::steady_timer::time_point::max());
  co_await forever.async_wait(kAsTuple);
}

WsTestServer::WsTestServer(Script script, Transport transport, std::string bind_address)
    : script_(std::move(script)),
      transport_(transport),
      bind_address_(std::move(bind_address)),
      acceptor_(io_) {
  if (transport_ == Transport::tls) {
    tls_ = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
    const auto& pki = test_pki();
    tls_->use_certificate_chain(asio::buffer(pki.cert_pem));
    tls_->use_private_key(asio::buffer(pki.key_pem), asio::ssl::context::pem);
    SSL_CTX_set_alpn_select_cb(tls_->native_handle(), select_alpn, nullptr);
  }
  // Port 0 lets the system pick a free port, which is read back after bind so that servers can run
  // side by side.
  tcp::endpoint endpoint(asio::ip::make_address(bind_address_), 0);
  acceptor_.open(endpoint.protocol());
  acceptor_.set_option(tcp::acceptor::reuse_address(true));
  acceptor_.bind(endpoint);
  acceptor_.listen();
  port_ = acceptor_.local_endpoint().port();
  // Queued before the thread starts, so run has work from the beginning and does not return at
  // once. The socket already listens, so a client may connect as soon as the constructor is done.
  asio::co_spawn(io_, accept_loop(), asio::detached);
  thread_ = std::thread([this] {
    pthread_setname_np(pthread_self(), "vx-test-ws");  // told apart in switch counts
    io_.run();
  });
}

// stop makes run return without waiting for scripts. Those still suspended do not resume; their
// frames are destroyed with io_, after the join, so no thread is using them.
WsTestServer::~WsTestServer() {
  io_.stop();
  thread_.join();
}

std::string WsTestServer::url(std::string_view path) const {
  const bool v6 = bind_address_.find(':') != std::string::npos;
  return std::string(transport_ == Transport::tls ? "wss" : "ws") + "://" +
         (v6 ? "[" + bind_address_ + "]" : bind_address_) + ":" + std::to_string(port_) +
         std::string(path);
}

asio::awaitable<void> WsTestServer::accept_loop() {
  for (;;) {
    auto [ec, socket] = co_await acceptor_.async_accept(kAsTuple);
    if (ec) co_return;
    // Counted when TCP is accepted, so failed handshakes and refused upgrades are included.
    ++connections_;
    asio::co_spawn(io_, serve(std::move(socket)), asio::detached);
  }
}

asio::awaitable<void> WsTestServer::serve(tcp::socket socket) {
  {
    auto streams = transport_ == Transport::tls
                       ? std::make_unique<WsPeer::Streams>(std::in_place_type<TlsServerWs>,
                                                           std::move(socket), *tls_)
                       : std::make_unique<WsPeer::Streams>(std::in_place_type<PlainServerWs>,
                                                           std::move(socket));
    WsPeer peer(std::move(streams), transport_ == Transport::tls);
    co_await script_(peer);
  }
  // Outside the inner scope, so the peer is destroyed and its socket closed before a waiting test
  // sees the count rise.
  ++finished_;
}

WsTestServer::Script WsTestServer::echo() {
  return [](WsPeer& peer) -> asio::awaitable<void> {
    if (!co_await peer.accept()) co_return;
    // An empty text is still a value and is echoed; the loop ends when the client closes or the
    // read fails.
    while (auto text = co_await peer.read_text()) {
      if (!co_await peer.send_text(std::move(*text))) co_return;
    }
  };
}

}  // namespace vexo::testing
