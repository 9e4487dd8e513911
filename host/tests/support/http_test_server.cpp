/*
 * Serves scripted HTTP/1.1 from one background thread. The accept loop starts a session coroutine
 * for each connection; the session does the TLS handshake if asked and hands its stream to
 * serve(), which reads a request, records it, calls the handler and writes the reply's parts. The
 * constructor finishes all setup before the thread starts, and the destructor stops and joins it.
 * In between, tests read the recorded requests and the connection count under a mutex.
 */
#include "support/http_test_server.hpp"

#include <openssl/ssl.h>
#include <pthread.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <mutex>
#include <thread>

#include "support/test_pki.hpp"

namespace vexo::testing {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using asio::ip::tcp;

namespace {

// Folds only ASCII letters, so the result does not depend on the locale and other bytes must match
// exactly.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// A status outside this list still gets a phrase, "Status", so the status line stays well formed.
const char* reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

}  // namespace

std::string HttpTestRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (iequals(n, name)) return v;
  return {};
}

// Tells a header that is absent from one that is present but empty; header() returns "" for both.
bool HttpTestRequest::has_header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (iequals(n, name)) return true;
  return false;
}

// The length is written as given and not measured, so a caller can send the head first and the
// body bytes later in parts of its own.
std::string http_head(int status, const RawHeaders& headers, std::size_t content_length) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
  for (const auto& [name, value] : headers) head += name + ": " + value + "\r\n";
  head += "Content-Length: " + std::to_string(content_length) + "\r\n\r\n";
  return head;
}

HttpTestReply http_reply(int status, const RawHeaders& headers, std::string body) {
  HttpTestReply reply;
  reply.parts.push_back(
      {std::chrono::milliseconds(0), http_head(status, headers, body.size()) + body});
  return reply;
}

// The handler, options, TLS context and port are set before the thread starts and stay unchanged
// after that. The mutex guards only the requests and the connection count, which the server thread
// writes and tests read.
struct HttpTestServer::State {
  HttpTestHandler handler;
  Options options;
  asio::ssl::context tls{asio::ssl::context::tls_server};  // outlives the sessions
  // Has to stand after tls and before acceptor: the acceptor is built on it, and members are
  // destroyed in reverse, so sessions still suspended on it go before the TLS context they use.
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::thread thread;
  std::uint16_t port = 0;

  mutable std::mutex mutex;
  std::vector<HttpTestRequest> requests;
  int connections = 0;

  template <class Stream>
  asio::awaitable<void> serve(Stream& stream) {
    // Kept across requests, because a read may already have taken in the start of the next
    // message.
    boost::beast::flat_buffer buffer;
    for (;;) {
      // A parser takes one message, so each round needs a new one.
      http::request_parser<http::string_body> parser;
      // Beast's default limit for a request body is 1 MiB; this raises it to 64 MiB for tests with
      // large uploads.
      parser.body_limit(64 * 1024 * 1024);
      co_await http::async_read(stream, buffer, parser, asio::use_awaitable);
      auto& message = parser.get();
      HttpTestRequest request;
      request.method = std::string(message.method_string());
      request.target = std::string(message.target());
      for (const auto& field : message)
        request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
      request.body = message.body();
      {
        // Recorded before any reply byte is written, so a client that has its answer will find the
        // request in requests(). The lock ends before the handler runs and before any suspension.
        std::lock_guard lock(mutex);
        requests.push_back(request);
      }
      // The handler runs on the server's only thread, so one that blocks stalls every connection.
      // A part's delay suspends just this coroutine.
      HttpTestReply reply = handler(request);
      for (const auto& part : reply.parts) {
        if (part.delay.count() > 0) {
          asio::steady_timer timer(io, part.delay);
          co_await timer.async_wait(asio::use_awaitable);
        }
        co_await asio::async_write(stream, asio::buffer(part.bytes), asio::use_awaitable);
      }
      // The client ends the connection as well, by sending "Connection: close" or by speaking
      // HTTP/1.0 without keep-alive.
      if (reply.close || !message.keep_alive()) co_return;
    }
  }

  asio::awaitable<void> session(tcp::socket socket) {
    // A client that simply closes also ends up in the catch, since async_read throws at end of
    // stream. The shutdown calls run only when serve() returns by itself.
    try {
      if (options.tls) {
        asio::ssl::stream<tcp::socket> stream(std::move(socket), tls);
        co_await stream.async_handshake(asio::ssl::stream_base::server, asio::use_awaitable);
        co_await serve(stream);
        boost::system::error_code ignored;
        stream.lowest_layer().shutdown(tcp::socket::shutdown_both, ignored);
      } else {
        co_await serve(socket);
        boost::system::error_code ignored;
        socket.shutdown(tcp::socket::shutdown_send, ignored);
      }
    } catch (const std::exception&) {
      // The client went away or broke the protocol: the connection just ends.
    }
  }

  asio::awaitable<void> accept_loop() {
    for (;;) {
      tcp::socket socket = co_await acceptor.async_accept(asio::use_awaitable);
      {
        std::lock_guard lock(mutex);
        // Counted before the handshake, so a connection whose TLS setup fails is included.
        ++connections;
      }
      // Spawned rather than awaited, so the loop goes on accepting while earlier connections are
      // open.
      asio::co_spawn(io, session(std::move(socket)), asio::detached);
    }
  }
};

namespace {

// Picks the ALPN protocol. A client that does not offer http/1.1 gets no ALPN answer, and the
// handshake goes on without one.
int select_http11(SSL*, const unsigned char** out, unsigned char* out_len, const unsigned char* in,
                  unsigned int in_len, void*) {
  // The wire form puts a length byte before each name; 8 is the length of "http/1.1".
  static const unsigned char kHttp11[] = {8, 'h', 't', 't', 'p', '/', '1', '.', '1'};
  // SSL_select_next_proto sets its output even when nothing matches, so the result goes through a
  // local and reaches *out only after a match.
  unsigned char* selected = nullptr;
  if (SSL_select_next_proto(&selected, out_len, kHttp11, sizeof kHttp11, in, in_len) !=
      OPENSSL_NPN_NEGOTIATED)
    return SSL_TLSEXT_ERR_NOACK;
  *out = selected;
  return SSL_TLSEXT_ERR_OK;
}

}  // namespace

HttpTestServer::HttpTestServer(HttpTestHandler handler)
    : HttpTestServer(std::move(handler), Options{}) {}

HttpTestServer::HttpTestServer(HttpTestHandler handler, Options options)
    : state_(std::make_shared<State>()) {
  state_->handler = std::move(handler);
  state_->options = std::move(options);
  if (state_->options.tls) {
    const auto& pki = test_pki();
    state_->tls.use_certificate_chain(asio::buffer(pki.cert_pem));
    state_->tls.use_private_key(asio::buffer(pki.key_pem), asio::ssl::context::pem);
    SSL_CTX_set_alpn_select_cb(state_->tls.native_handle(), &select_http11, nullptr);
  }
  // Port 0 lets the system choose a free port, which is read back once the socket is bound.
  tcp::endpoint endpoint(asio::ip::make_address(state_->options.address), 0);
  state_->acceptor.open(endpoint.protocol());
  state_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  state_->acceptor.bind(endpoint);
  state_->acceptor.listen();
  state_->port = state_->acceptor.local_endpoint().port();
  // Spawned before the thread starts, because io.run() returns at once when there is no work.
  asio::co_spawn(state_->io, state_->accept_loop(), asio::detached);
  // A raw pointer is enough, since the destructor joins the thread before state_ is released. The
  // socket already listens, so clients can connect as soon as the constructor returns.
  state_->thread = std::thread([state = state_.get()] {
    pthread_setname_np(pthread_self(), "vx-test-http");  // told apart in switch counts
    state->io.run();
  });
}

HttpTestServer::~HttpTestServer() {
  // stop() makes run() return without finishing open connections; after the join no thread touches
  // the state.
  state_->io.stop();
  state_->thread.join();
}

std::uint16_t HttpTestServer::port() const { return state_->port; }

std::string HttpTestServer::url(std::string_view path) const {
  std::string host = state_->options.address;
  // An IPv6 address needs brackets to set it apart from the port: "::1" on port 8080 becomes
  // "[::1]:8080".
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  return std::string(state_->options.tls ? "https://" : "http://") + host + ":" +
         std::to_string(state_->port) + std::string(path);
}

std::vector<HttpTestRequest> HttpTestServer::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

int HttpTestServer::connections() const {
  std::lock_guard lock(state_->mutex);
  return state_->connections;
}

}  // namespace vexo::testing
