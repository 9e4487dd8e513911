/*
 * Drives connect_websocket from a URL to an open socket or an error text, against servers on the
 * loopback address: the URL check, the lookup, the attempt on each address, TLS, the upgrade, then
 * the id and the open event. The fixture gives each test a new Net, which holds the id counter and
 * the socket table, and one event recorder for the page's side. What the peer saw is kept in a
 * PeerLog; a test that opened a socket closes it before waiting for that log to be done.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <set>
#include <string>
#include <vector>

#include "net/net_config.hpp"
#include "net/ws/socket_tasks.hpp"
#include "support/ws_event_recorder.hpp"
#include "support/ws_test_net.hpp"
#include "ws_test_helpers.hpp"

namespace vexo::testing {
namespace {

using namespace std::chrono_literals;
using Transport = WsTestServer::Transport;

// The framework builds a new fixture for each test, so ids start at 1 again and no socket is
// carried over. The members are destroyed only after TearDown has waited for the tasks.
class WsConnect : public ::testing::Test {
 protected:
  void TearDown() override {
    // Sockets left open by a test are closed so that no task outlives its Net.
    std::vector<std::uint32_t> ids;
    {
      // The ids are copied under the lock and closed after it is released. Closing takes the entry
      // out of this same map, so doing it inside the loop would change the map while it is being
      // walked.
      std::lock_guard lock(net->sockets_mutex);
      for (const auto& [id, sender] : net->sockets) ids.push_back(id);
    }
    for (auto id : ids) call_ws_close(*net, id);
    EXPECT_TRUE(wait_for_no_live_websockets());
  }

  std::unique_ptr<Net> net = make_ws_test_net();
  std::shared_ptr<WsEventRecorder> events = std::make_shared<WsEventRecorder>();
};

TEST_F(WsConnect, UpgradesWithExactlyTheProtocolsHeadersAndReportsOpen) {
  auto log = std::make_shared<PeerLog>();
  WsTestServer server(recording_script(log));
  // The fragment stays on the client: the target the peer reads below is /v1/ws?v=2, without
  // #ignored.
  auto id = connect_and_wait(*net, server.url("/v1/ws?v=2#ignored"), events);
  ASSERT_TRUE(id) << id.error();
  EXPECT_EQ(*id, 1u);
  EXPECT_TRUE(has_socket(*net, *id));
  // The test does not assume that the event is already there when the id is answered, so it waits
  // for it.
  ASSERT_TRUE(events->wait_until([](auto& e) { return !e.empty(); }));
  EXPECT_EQ(events->events().front(), R"({"type":"open"})");

  call_ws_close(*net, *id);
  ASSERT_TRUE(log->wait_done());
  const auto request = log->request();
  EXPECT_EQ(request.method(), boost::beast::http::verb::get);
  EXPECT_EQ(request.target(), "/v1/ws?v=2");
  // Beast writes the version as ten times the major number plus the minor one, so 11 is HTTP/1.1.
  EXPECT_EQ(request.version(), 11);
  // Comparing the full list of names proves that no further header, such as Origin or User-Agent,
  // is sent. Sorting makes the check independent of the order on the wire.
  std::vector<std::string> names;
  for (const auto& field : request) names.emplace_back(field.name_string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Connection", "Host", "Sec-WebSocket-Key",
                                             "Sec-WebSocket-Version", "Upgrade"}));
  EXPECT_EQ(request[boost::beast::http::field::host], "127.0.0.1:" + std::to_string(server.port()));
  EXPECT_EQ(request[boost::beast::http::field::connection], "Upgrade");
  EXPECT_EQ(request[boost::beast::http::field::upgrade], "websocket");
  EXPECT_EQ(request[boost::beast::http::field::sec_websocket_version], "13");
}

TEST_F(WsConnect, IdsStartAtOneAndFailedConnectsTakeNone) {
  auto log = std::make_shared<PeerLog>();
  WsTestServer good(recording_script(log));
  WsTestServer refusing(
      [](WsPeer& peer) -> boost::asio::awaitable<void> { co_await peer.refuse(401); });

  // The order of the four connects matters. The two failures lie between the good ones, so a
  // second good id of 2 shows that neither the declined handshake nor the refused URL used up a
  // number.
  auto first = connect_and_wait(*net, good.url(), events);
  auto refused = connect_and_wait(*net, refusing.url(), std::make_shared<WsEventRecorder>());
  auto bad_url = connect_and_wait(*net, "http://127.0.0.1/", std::make_shared<WsEventRecorder>());
  auto second = connect_and_wait(*net, good.url(), std::make_shared<WsEventRecorder>());
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, 1u);
  EXPECT_EQ(*second, 2u);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "The WebSocket handshake was declined by the remote peer");
  EXPECT_FALSE(bad_url);

  // A closed id is never handed out again.
  call_ws_close(*net, 1);
  call_ws_close(*net, 2);
  auto third = connect_and_wait(*net, good.url(), std::make_shared<WsEventRecorder>());
  ASSERT_TRUE(third);
  EXPECT_EQ(*third, 3u);
  // The lock is released when the test body returns, before TearDown takes the same mutex. The one
  // entry left is the third socket, as closing 1 and 2 removed theirs.
  std::lock_guard lock(net->sockets_mutex);
  EXPECT_EQ(net->sockets.size(), 1u);
}

TEST_F(WsConnect, ConcurrentConnectsGetDistinctIds) {
  WsTestServer server(WsTestServer::echo());
  constexpr int kCount = 20;
  // The vector gets its full size here and must not grow later: each callback keeps a reference to
  // its element, and a reallocation would leave that reference dangling.
  std::vector<std::promise<Result<std::uint32_t>>> answers(kCount);
  for (auto& answer : answers)
    connect_websocket(*net, server.url(), std::make_shared<WsEventRecorder>(), loopback_resolver(),
                      quick_ws_limits(),
                      [&answer](Result<std::uint32_t> id) { answer.set_value(std::move(id)); });
  std::set<std::uint32_t> ids;
  for (auto& answer : answers) {
    auto id = answer.get_future().get();
    ASSERT_TRUE(id) << id.error();
    ids.insert(*id);
  }
  // Twenty different values with 1 as the smallest and 20 as the largest can only be 1 to 20, so
  // ids have no gap and no duplicate, in whatever order the connects finish.
  EXPECT_EQ(ids.size(), std::size_t{kCount});
  EXPECT_EQ(*ids.begin(), 1u);
  EXPECT_EQ(*ids.rbegin(), std::uint32_t{kCount});
}

TEST_F(WsConnect, FailsBeforeAnyLookupOnABadUrl) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://127.0.0.1/", "unsupported scheme http"},
      {"https://127.0.0.1/", "unsupported scheme https"},
      {"wss://", "empty host"},
      {"v1/ws", "relative URL without a base"},
  };
  for (const auto& [url, text] : cases) {
    // The resolver counts its calls here. Zero at the end shows that the URL was refused before a
    // lookup, even though this resolver would have had an address to give.
    auto asked = std::make_shared<int>(0);
    auto id = connect_and_wait(*net, url, events, fixed_resolver({"127.0.0.1"}, asked));
    ASSERT_FALSE(id) << url;
    EXPECT_EQ(id.error(), text) << url;
    EXPECT_EQ(*asked, 0) << url;
  }
  EXPECT_TRUE(events->events().empty());
}

// A listening socket whose accept queue is full: further SYNs go unanswered, so a connect
// to it runs into its deadline.
class UnansweredPort {
 public:
  UnansweredPort() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 0);
    // The socket was bound to port 0, so the kernel chose the port. It is read back into address,
    // which the fillers then use as their target.
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // On Linux a backlog of 0 still lets one connection into the queue, so the first filler takes
    // that place and the others find it full. They are non-blocking because a connect that gets no
    // answer would otherwise hang the constructor. Nothing here calls accept, so the place stays
    // taken.
    for (int i = 0; i < 3; ++i) {
      int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
      fillers_.push_back(filler);
    }
    ::usleep(50000);
  }
  ~UnansweredPort() {
    for (int fd : fillers_) ::close(fd);
    ::close(listener_);
  }
  std::uint16_t port() const { return port_; }

 private:
  int listener_ = -1;
  std::vector<int> fillers_;
  std::uint16_t port_ = 0;
};

// A port on which nothing listens: connecting is refused at once.
std::uint16_t closed_port() {
  // The probe server only lends its port number; it is destroyed on return, and the port is then
  // closed.
  WsTestServer probe(WsTestServer::echo());
  return probe.port();
}

TEST_F(WsConnect, TriesAddressesInOrderUnderEachOnesDeadline) {
  WsTestServer server(WsTestServer::echo());
  // Taken while server already holds its own port, so the two numbers differ.
  const auto refused = closed_port();

  // The first address refuses, the second accepts: connected to the second.
  {
    auto resolver = fixed_resolver({"127.0.0.2", "127.0.0.1"});
    auto id = connect_and_wait(*net, server.url(), events, resolver);
    EXPECT_TRUE(id) << id.error();
  }
  // Every address refuses: the last failure's system text.
  {
    auto id = connect_and_wait(*net, "ws://chat.test:" + std::to_string(refused) + "/",
                               std::make_shared<WsEventRecorder>(),
                               fixed_resolver({"127.0.0.1", "127.0.0.1"}));
    ASSERT_FALSE(id);
    EXPECT_EQ(id.error(), "Connection refused");
  }
  // Refused, then unanswered: the time-out names the second address.
  {
    UnansweredPort silent;
    auto id = connect_and_wait(*net, "ws://chat.test:" + std::to_string(silent.port()) + "/",
                               std::make_shared<WsEventRecorder>(),
                               fixed_resolver({"127.0.0.3", "127.0.0.1"}));
    ASSERT_FALSE(id);
    EXPECT_EQ(id.error(), "timeout connecting to 127.0.0.1:" + std::to_string(silent.port()));
  }
  // No address at all.
  {
    auto id = connect_and_wait(*net, server.url(), std::make_shared<WsEventRecorder>(),
                               fixed_resolver({}));
    ASSERT_FALSE(id);
    EXPECT_EQ(id.error(), "no addresses");
  }
}

TEST_F(WsConnect, PassesTheResolversFailureThrough) {
  auto id = connect_and_wait(*net, "ws://nowhere.test/", events, loopback_resolver());
  ASSERT_FALSE(id);
  // This text is the test resolver's own, so an exact match shows that the connect adds nothing to
  // it.
  EXPECT_EQ(id.error(), "no test address for nowhere.test");
}

TEST_F(WsConnect, ReachesAnIpv6LiteralWithoutAskingTheResolverToLookUpAName) {
  std::unique_ptr<WsTestServer> server;
  // The server cannot be built where ::1 cannot be bound, and the test is then skipped. The
  // pointer is declared outside so that the server outlives the try block.
  try {
    server = std::make_unique<WsTestServer>(WsTestServer::echo(), Transport::plain, "::1");
  } catch (const std::exception&) {
    GTEST_SKIP() << "no IPv6 loopback here";
  }
  std::vector<std::string> asked_for;
  HostResolver resolver = [&asked_for](const std::string& host, ResolveDone done) {
    asked_for.push_back(host);
    loopback_resolver()(host, std::move(done));
  };
  auto id = connect_and_wait(*net, server->url("/x"), events, resolver);
  ASSERT_TRUE(id) << id.error();
  // The resolver is called even for a literal, once, and receives it in the brackets the URL has.
  // A resolver passed to connect_websocket therefore has to accept that form.
  EXPECT_EQ(asked_for, std::vector<std::string>{"[::1]"});
}

TEST_F(WsConnect, ASchemeInCapitalsConnectsToTheParsedUrl) {
  auto log = std::make_shared<PeerLog>();
  WsTestServer server(recording_script(log));
  auto id =
      connect_and_wait(*net, "WS://127.0.0.1:" + std::to_string(server.port()) + "/Up", events);
  ASSERT_TRUE(id) << id.error();
  call_ws_close(*net, *id);
  ASSERT_TRUE(log->wait_done());
  // Only the scheme is matched without regard to case; the path keeps its capital letter.
  EXPECT_EQ(log->request().target(), "/Up");
}

struct SilentCase {
  const char* name;
  Transport transport;
  bool reads_request;  // answers TLS and reads the upgrade request, then says nothing
};

TEST_F(WsConnect, APeerThatAcceptsAndStaysSilentFailsWithinTheHandshakeBound) {
  const SilentCase cases[] = {
      {"plain, silent at once", Transport::plain, false},
      {"plain, never answers the upgrade", Transport::plain, true},
      {"tls, never answers the client hello", Transport::tls, false},
      {"tls, never answers the upgrade", Transport::tls, true},
  };
  for (const auto& c : cases) {
    // Copied out so that the script captures a plain bool and no reference to the loop's element.
    const bool reads = c.reads_request;
    WsTestServer server(
        [reads](WsPeer& peer) -> boost::asio::awaitable<void> {
          if (reads) co_await peer.read_request();
          co_await peer.stay_silent();
        },
        c.transport);
    const auto started = std::chrono::steady_clock::now();
    auto id = connect_and_wait(*net, server.url(), events);
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(id) << c.name;
    EXPECT_EQ(id.error(), "The socket was closed due to a timeout") << c.name;
    EXPECT_LT(took, 5s) << c.name;  // the limit is 500 ms; without one it would never end
    // One connection means that a handshake that timed out is not tried again behind the caller's
    // back.
    EXPECT_EQ(server.connections(), 1) << c.name;
  }
  EXPECT_EQ(live_websockets(), 0u);
  std::lock_guard lock(net->sockets_mutex);
  EXPECT_TRUE(net->sockets.empty());
}

TEST_F(WsConnect, ProductLimitsBoundTheHandshakeLikeTheConnect) {
  // These are the default values, not the short ones from quick_ws_limits() that the other tests
  // use. The message limit is 64 * 1,048,576 = 67,108,864 bytes.
  const WsLimits limits;
  EXPECT_EQ(limits.connect_per_address, 8s);
  EXPECT_EQ(limits.handshake, 8s);
  EXPECT_EQ(limits.message_max, std::size_t{64} << 20);
}

TEST_F(WsConnect, TlsSendsTheServerNameAndOffersOnlyHttp11) {
  auto log = std::make_shared<PeerLog>();
  WsTestServer server(recording_script(log), Transport::tls);
  // The URL is built by hand because server.url() holds the address, and the TLS server name
  // extension carries host names only.
  auto id =
      connect_and_wait(*net, "wss://localhost:" + std::to_string(server.port()) + "/v1/ws", events);
  ASSERT_TRUE(id) << id.error();
  call_ws_close(*net, *id);
  ASSERT_TRUE(log->wait_done());
  EXPECT_EQ(log->alpn(), "http/1.1");
  EXPECT_EQ(log->server_name(), "localhost");
  EXPECT_EQ(log->request()[boost::beast::http::field::host],
            "localhost:" + std::to_string(server.port()));
}

TEST_F(WsConnect, TlsToAnAddressChecksTheCertificatesAddressAndSendsNoServerName) {
  auto log = std::make_shared<PeerLog>();
  WsTestServer server(recording_script(log), Transport::tls);
  auto id = connect_and_wait(*net, server.url(), events);
  ASSERT_TRUE(id) << id.error();
  call_ws_close(*net, *id);
  ASSERT_TRUE(log->wait_done());
  EXPECT_EQ(log->server_name(), "");
}

TEST_F(WsConnect, TlsRefusesAnUntrustedOrMisnamedCertificate) {
  WsTestServer server(WsTestServer::echo(), Transport::tls);
  const auto port = std::to_string(server.port());

  // A separate Net is needed because the fixture's configuration accepts the test server's
  // certificate. A default NetConfig does not know it, so the same server must fail here.
  auto untrusting = std::make_unique<Net>();
  untrusting->config = std::make_shared<NetConfig>();  // the public roots only
  auto untrusted = connect_and_wait(*untrusting, server.url(), events);
  ASSERT_FALSE(untrusted);
  EXPECT_NE(untrusted.error().find("certificate verify failed"), std::string::npos)
      << untrusted.error();

  // The certificate is good for localhost and 127.0.0.1, not for another name that
  // resolves to the same address.
  auto misnamed = connect_and_wait(*net, "wss://chat.test:" + port + "/", events,
                                   fixed_resolver({"127.0.0.1"}));
  ASSERT_FALSE(misnamed);
  EXPECT_NE(misnamed.error().find("certificate verify failed"), std::string::npos)
      << misnamed.error();
  EXPECT_TRUE(events->events().empty());
}

TEST_F(WsConnect, APageGoneBeforeOpenGetsNoSocketLeftBehind) {
  auto log = std::make_shared<PeerLog>();
  WsTestServer server(recording_script(log));
  // The page leaves before the connect starts, yet the handshake still runs to its end: the peer
  // logs a close frame, which only an upgraded connection can carry. The caller gets an error and
  // no id, so the connect itself has to close the socket.
  events->go_away();
  auto id = connect_and_wait(*net, server.url(), events);
  ASSERT_FALSE(id);
  EXPECT_EQ(id.error(), "the page's event channel is closed");
  ASSERT_TRUE(log->wait_done());
  ASSERT_TRUE(log->close());
  // The value none stands for a close frame without a status code.
  EXPECT_EQ(log->close()->code, boost::beast::websocket::close_code::none);
  EXPECT_TRUE(wait_for_no_live_websockets());
  std::lock_guard lock(net->sockets_mutex);
  EXPECT_TRUE(net->sockets.empty());
}

}  // namespace
}  // namespace vexo::testing
