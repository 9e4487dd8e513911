#include "net/ws/ws_connect.hpp"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http/field.hpp>
#include <exception>
#include <utility>

#include "net/net.hpp"
#include "net/ws/socket_tasks.hpp"
#include "net/ws/socket_thread.hpp"
#include "net/ws/tcp_connect.hpp"
#include "net/ws/ws_event.hpp"
#include "net/ws/ws_stream.hpp"
#include "net/ws/ws_tls_connector.hpp"
#include "net/ws/ws_url.hpp"

namespace vexo {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
namespace http = boost::beast::http;

namespace {

constexpr auto kAsTuple = asio::as_tuple(asio::use_awaitable);

// Answers once; a second answer (there should be none) is dropped.
class ConnectAnswer {
 public:
  explicit ConnectAnswer(WsConnectDone done) : done_(std::move(done)) {}
  void operator()(Result<std::uint32_t> result) {
    if (auto done = std::exchange(done_, nullptr)) done(std::move(result));
  }

 private:
  WsConnectDone done_;
};

asio::awaitable<Result<ResolvedAddresses>> resolve(const HostResolver& resolver,
                                                   const std::string& host) {
  // Only references are captured and the executor comes from the handler: with GCC 12 and
  // this Boost, an executor captured by an awaitable initiation was released once too
  // often, freeing the executor under its tasks.
  co_return co_await asio::async_initiate<decltype(asio::use_awaitable),
                                          void(Result<ResolvedAddresses>)>(
      [&resolver, &host](auto handler) {
        auto executor = asio::get_associated_executor(handler);
        auto shared = std::make_shared<decltype(handler)>(std::move(handler));
        // The resolver answers on a thread of its own choosing; the coroutine goes on on
        // the socket thread.
        resolver(host, [shared, executor](Result<ResolvedAddresses> result) {
          asio::post(executor, [shared, result = std::move(result)]() mutable {
            (*shared)(std::move(result));
          });
        });
      },
      asio::use_awaitable);
}

// Server name indication and the certificate's name check for one connection. An IP
// literal is never sent as a server name (RFC 6066); the certificate must name the
// address instead.
Result<void> set_peer_name(SSL* ssl, const WsTarget& target) {
  bool ok = true;
  if (target.host_kind == HostKind::ipv4 || target.host_kind == HostKind::ipv6) {
    std::string ip = target.host;
    if (ip.size() >= 2 && ip.front() == '[') ip = ip.substr(1, ip.size() - 2);
    ok = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), ip.c_str()) == 1;
  } else {
    ok = SSL_set_tlsext_host_name(ssl, target.host.c_str()) == 1 &&
         SSL_set1_host(ssl, target.host.c_str()) == 1;
  }
  if (!ok) return fail("invalid server name " + target.host);
  SSL_set_verify(ssl, SSL_VERIFY_PEER, SSL_CTX_get_verify_callback(SSL_get_SSL_CTX(ssl)));
  return {};
}

template <class WebSocket>
asio::awaitable<void> upgrade_and_register(Net& net, std::unique_ptr<WebSocket> ws,
                                           std::shared_ptr<asio::ssl::context> tls, WsTarget target,
                                           std::shared_ptr<EventChannel> events, WsLimits limits,
                                           ConnectAnswer& answer) {
  ws->set_option(websocket::stream_base::decorator([](websocket::request_type& request) {
    // Exactly the headers RFC 6455 asks for; no client identification.
    request.set(http::field::connection, "Upgrade");
    request.erase(http::field::user_agent);
  }));
  ws->read_message_max(limits.message_max);
  ws->auto_fragment(false);
  ws->text(true);
  auto [ec] = co_await ws->async_handshake(target.host_header, target.target, kAsTuple);
  if (ec) {
    answer(fail(ec.message()));
    co_return;
  }
  beast::get_lowest_layer(*ws).expires_never();
  // From now on only the closing handshake is bounded; an open socket may stay idle.
  ws->set_option(
      websocket::stream_base::timeout{limits.handshake, websocket::stream_base::none(), false});

  auto [sender, receiver] = make_unbounded_channel<SocketCommand>();
  const std::uint32_t id = net.next_socket_id.fetch_add(1) + 1;
  SocketSender replaced;  // only after the counter wrapped; dropped outside the lock
  {
    std::lock_guard lock(net.sockets_mutex);
    auto& slot = net.sockets[id];
    replaced = std::move(slot);
    slot = std::move(sender);
  }
  start_socket_tasks(net, id, std::move(ws), std::move(tls), std::move(receiver), events, limits);
  if (!send_ws_event(*events, WsEvent::open())) {
    // The page that asked is gone and will never learn the id: close the socket rather
    // than keep it for the life of the process.
    abandon_socket(net, id);
    answer(fail("the page's event channel is closed"));
    co_return;
  }
  answer(id);
}

asio::awaitable<void> connect(Net& net, std::string url, std::shared_ptr<EventChannel> events,
                              HostResolver resolver, WsLimits limits,
                              std::shared_ptr<ConnectAnswer> answer) {
  auto target = parse_ws_url(url);
  if (!target) co_return (*answer)(fail(target.error()));
  auto addresses = co_await resolve(resolver, target->host);
  if (!addresses) co_return (*answer)(fail(addresses.error()));
  auto executor = co_await asio::this_coro::executor;

  if (!target->tls) {
    auto ws = std::make_unique<PlainWebSocket>(executor);
    auto& tcp = beast::get_lowest_layer(*ws);
    auto connected = co_await connect_in_order(tcp, std::move(addresses).value(), target->port,
                                               limits.connect_per_address);
    if (!connected) co_return (*answer)(fail(connected.error()));
    tcp.expires_after(limits.handshake);  // one deadline for the upgrade
    co_await upgrade_and_register(net, std::move(ws), nullptr, std::move(target).value(),
                                  std::move(events), limits, *answer);
    co_return;
  }

  if (!net.config) co_return (*answer)(fail("no TLS configuration"));
  auto context = ws_tls_connector(*net.config);
  if (!context) co_return (*answer)(fail(context.error()));
  auto ws = std::make_unique<TlsWebSocket>(executor, **context);
  auto& tcp = beast::get_lowest_layer(*ws);
  auto connected = co_await connect_in_order(tcp, std::move(addresses).value(), target->port,
                                             limits.connect_per_address);
  if (!connected) co_return (*answer)(fail(connected.error()));
  // One deadline for TLS and the upgrade together.
  tcp.expires_after(limits.handshake);
  auto named = set_peer_name(ws->next_layer().native_handle(), *target);
  if (!named) co_return (*answer)(fail(named.error()));
  auto [ec] = co_await ws->next_layer().async_handshake(asio::ssl::stream_base::client, kAsTuple);
  if (ec) co_return (*answer)(fail(ec.message()));
  co_await upgrade_and_register(net, std::move(ws), std::move(context).value(),
                                std::move(target).value(), std::move(events), limits, *answer);
}

}  // namespace

void connect_websocket(Net& net, std::string url, std::shared_ptr<EventChannel> events,
                       HostResolver resolver, const WsLimits& limits, WsConnectDone done) {
  auto answer = std::make_shared<ConnectAnswer>(std::move(done));
  // The connect, and then the socket's reader and writer, run on the socket thread.
  asio::co_spawn(
      socket_io(),
      connect(net, std::move(url), std::move(events), std::move(resolver), limits, answer),
      [answer](std::exception_ptr failure) {
        if (failure) (*answer)(fail("failed to open the socket"));
      });
}

}  // namespace vexo
