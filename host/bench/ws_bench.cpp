// The native WebSocket bridge against a plain Beast client in the same process, both on
// the same loopback echo server: a 200-byte text's round trip (ws_send, the writer task,
// the echo, the reader task, the message event), and 10,000 texts streamed through.
// Prints the times and the bridge's ratio to the plain client.
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "command/command_bodies.hpp"
#include "net/ws/socket_tasks.hpp"
#include "support/ws_test_net.hpp"
#include "support/ws_test_server.hpp"

using namespace vexo;
using namespace vexo::testing;
using Clock = std::chrono::steady_clock;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;

namespace {

constexpr int kRoundTrips = 2000;
constexpr int kStreamed = 10000;
const std::string kText(200, 'm');

// Counts message events as a page would receive them (each one a JSON text).
class CountingChannel : public EventChannel {
 public:
  bool send(std::string message) override {
    if (message.rfind(R"({"type":"message")", 0) != 0) return true;
    std::lock_guard lock(mutex_);
    // Only the awaited event wakes the bench thread, so the count measures the bridge
    // rather than this channel.
    if (++messages_ == awaited_) changed_.notify_all();
    return true;
  }
  bool alive() const override { return true; }
  void wait_for(long count) {
    std::unique_lock lock(mutex_);
    awaited_ = count;
    changed_.wait(lock, [&] { return messages_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  long messages_ = 0;
  long awaited_ = 0;
};

void ws_send(Net& net, std::uint32_t id, const std::string& text) {
  CommandCall call;
  call.name = "ws_send";
  call.args = nlohmann::json{{"id", id}, {"data", text}};
  call.responder = Responder([](Answer answer) {
    if (std::holds_alternative<RejectAnswer>(answer))
      std::fprintf(stderr, "ws_send: %s\n", std::get<RejectAnswer>(answer).message.c_str());
  });
  commands::ws_send(net, call);
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Times {
  double round_trip_us = 0;
  double stream_ms = 0;
};

Times bridge(const WsTestServer& server) {
  auto net = make_ws_test_net();
  auto channel = std::make_shared<CountingChannel>();
  auto id = connect_and_wait(*net, server.url(), channel, loopback_resolver(), WsLimits{});
  if (!id) {
    std::fprintf(stderr, "ws_connect: %s\n", id.error().c_str());
    std::exit(1);
  }
  long expected = 0;
  for (int i = 0; i < 200; ++i) {  // warm-up
    ws_send(*net, *id, kText);
    channel->wait_for(++expected);
  }
  Times times;
  auto start = Clock::now();
  for (int i = 0; i < kRoundTrips; ++i) {
    ws_send(*net, *id, kText);
    channel->wait_for(++expected);
  }
  times.round_trip_us = seconds_since(start) * 1e6 / kRoundTrips;
  start = Clock::now();
  for (int i = 0; i < kStreamed; ++i) ws_send(*net, *id, kText);
  channel->wait_for(expected += kStreamed);
  times.stream_ms = seconds_since(start) * 1e3;

  CommandCall close;
  close.name = "ws_close";
  close.args = nlohmann::json{{"id", *id}};
  close.responder = Responder([](Answer) {});
  commands::ws_close(*net, close);
  wait_for_no_live_websockets();
  return times;
}

Times plain_client(const WsTestServer& server) {
  asio::io_context io;
  websocket::stream<asio::ip::tcp::socket> ws(io);
  ws.next_layer().connect({asio::ip::make_address("127.0.0.1"), server.port()});
  ws.handshake("127.0.0.1:" + std::to_string(server.port()), "/");
  ws.text(true);
  ws.auto_fragment(false);
  beast::flat_buffer buffer;
  auto round_trip = [&] {
    ws.write(asio::buffer(kText));
    ws.read(buffer);
    buffer.consume(buffer.size());
  };
  for (int i = 0; i < 200; ++i) round_trip();
  Times times;
  auto start = Clock::now();
  for (int i = 0; i < kRoundTrips; ++i) round_trip();
  times.round_trip_us = seconds_since(start) * 1e6 / kRoundTrips;

  // Streaming: one chain of writes and one of reads, concurrently, as the bridge's writer
  // and reader do.
  int written = 0;
  int read = 0;
  std::function<void()> write_next = [&] {
    if (written == kStreamed) return;
    ws.async_write(asio::buffer(kText), [&](beast::error_code ec, std::size_t) {
      if (ec) return;
      ++written;
      write_next();
    });
  };
  std::function<void()> read_next = [&] {
    if (read == kStreamed) return;
    ws.async_read(buffer, [&](beast::error_code ec, std::size_t) {
      if (ec) return;
      buffer.consume(buffer.size());
      ++read;
      read_next();
    });
  };
  start = Clock::now();
  write_next();
  read_next();
  io.run();
  times.stream_ms = seconds_since(start) * 1e3;
  if (read != kStreamed) std::fprintf(stderr, "plain client: only %d echoes\n", read);
  ws.close(websocket::close_code::normal);
  return times;
}

}  // namespace

int main() {
  WsTestServer server(WsTestServer::echo());
  const auto ours = bridge(server);
  const auto plain = plain_client(server);
  std::printf("round trip, 200-byte text: bridge %7.1f us   plain Beast %7.1f us   ratio %.2fx\n",
              ours.round_trip_us, plain.round_trip_us, ours.round_trip_us / plain.round_trip_us);
  std::printf("%d texts streamed:      bridge %7.1f ms   plain Beast %7.1f ms   ratio %.2fx\n",
              kStreamed, ours.stream_ms, plain.stream_ms, ours.stream_ms / plain.stream_ms);
  return 0;
}
