#pragma once
// A loopback WebSocket server for tests and benchmarks, plain or TLS (with the test PKI's
// certificate for 127.0.0.1, ::1 and localhost). Each accepted connection runs the
// server's script, a coroutine on the server's own thread, so a test states what the
// peer does step by step: answer or refuse the upgrade, read, write, close with a code,
// with an empty close frame, drop the TCP connection, or stay silent.
#include <atomic>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vexo::testing {

namespace asio = boost::asio;

class WsPeer {
 public:
  struct Streams;
  WsPeer(std::unique_ptr<Streams> streams, bool tls);
  ~WsPeer();

  // TLS handshake where the server is TLS, then the HTTP upgrade request as received.
  asio::awaitable<bool> read_request();
  // read_request (when not done yet), then the WebSocket upgrade answer.
  asio::awaitable<bool> accept();
  // Answers the upgrade with `status` instead, then closes.
  asio::awaitable<void> refuse(unsigned status);

  // The next text message; binary messages are counted and skipped. Nothing once the
  // client closed (peer_close then holds its frame) or the connection failed.
  asio::awaitable<std::optional<std::string>> read_text();
  asio::awaitable<bool> send_text(std::string text);
  asio::awaitable<bool> send_binary(std::string bytes);
  asio::awaitable<bool> ping();
  // A close frame with `code` and `reason`; code 0 sends a frame without payload. Waits
  // for the client's answer.
  asio::awaitable<void> close(std::uint16_t code, std::string reason);
  // Ends TCP without a close frame: FIN, or a reset.
  void drop();
  void reset();
  // Holds the connection open without a byte until the server stops.
  asio::awaitable<void> stay_silent();

  const boost::beast::http::request<boost::beast::http::string_body>& request() const {
    return request_;
  }
  // What the client's close frame carried (code none: no payload).
  std::optional<boost::beast::websocket::close_reason> peer_close;
  std::string failure;  // the last read or write failure
  int binary_messages = 0;
  std::string alpn_offered;  // TLS: the client's ALPN list, "proto,proto"
  std::string server_name;   // TLS: the SNI the client sent ("" for none)

 private:
  std::unique_ptr<Streams> streams_;
  bool tls_;
  bool request_read_ = false;
  boost::beast::flat_buffer buffer_;
  boost::beast::http::request<boost::beast::http::string_body> request_;
};

class WsTestServer {
 public:
  using Script = std::function<asio::awaitable<void>(WsPeer&)>;
  enum class Transport { plain, tls };

  // Listens on bind_address ("127.0.0.1", or "::1") at a free port.
  explicit WsTestServer(Script script, Transport transport = Transport::plain,
                        std::string bind_address = "127.0.0.1");
  ~WsTestServer();
  WsTestServer(const WsTestServer&) = delete;
  WsTestServer& operator=(const WsTestServer&) = delete;

  std::uint16_t port() const { return port_; }
  // ws://<address>:<port><path> ([::1] for IPv6), or wss:// for a TLS server.
  std::string url(std::string_view path = "/") const;
  int connections() const { return connections_.load(); }
  // Connections whose script has ended and whose socket is closed.
  int finished() const { return finished_.load(); }

  // The script of an echo server: every text comes back as it came.
  static Script echo();

 private:
  asio::awaitable<void> accept_loop();
  asio::awaitable<void> serve(asio::ip::tcp::socket socket);

  Script script_;
  Transport transport_;
  std::string bind_address_;
  std::unique_ptr<asio::ssl::context> tls_;
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  std::uint16_t port_ = 0;
  std::atomic<int> connections_{0};
  std::atomic<int> finished_{0};
  std::thread thread_;
};

}  // namespace vexo::testing
