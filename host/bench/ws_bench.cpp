// The native WebSocket bridge against a plain Beast client in the same process, both on
// the same loopback echo server: a 200-byte text's round trip (ws_send, the writer task,
// the echo, the reader task, the message event), and 10,000 texts streamed through.
// The two take turns, round after round, so that a load on the machine hits both alike;
// the medians of the rounds and their ratio are printed, with the thread switches per
// message (context switches of the whole process, the echo server's included) as the
// count of hand-overs between threads. The plain client's round trips are measured twice:
// with blocking calls, and with the asynchronous calls the bridge's tasks are made of.
#include <sys/resource.h>

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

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

constexpr int kRounds = 7;
constexpr int kWarmUp = 200;
constexpr int kRoundTrips = 1000;
constexpr int kStreamed = 10000;
const std::string kText(200, 'm');

// What one measured stretch cost: wall time and the process's context switches.
struct Cost {
  double seconds = 0;
  double switches = 0;
};

long process_switches() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_nvcsw + usage.ru_nivcsw;
}

template <class F>
Cost measure(F&& work) {
  const long switches = process_switches();
  const auto start = Clock::now();
  work();
  return {std::chrono::duration<double>(Clock::now() - start).count(),
          static_cast<double>(process_switches() - switches)};
}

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

// The page's side of the bridge: ws_send through its command body, events on a channel.
class BridgeClient {
 public:
  explicit BridgeClient(const WsTestServer& server) {
    auto id = connect_and_wait(*net_, server.url(), channel_, loopback_resolver(), WsLimits{});
    if (!id) {
      std::fprintf(stderr, "ws_connect: %s\n", id.error().c_str());
      std::exit(1);
    }
    id_ = *id;
  }
  ~BridgeClient() {
    CommandCall close;
    close.name = "ws_close";
    close.args = nlohmann::json{{"id", id_}};
    close.responder = Responder([](Answer) {});
    commands::ws_close(*net_, close);
    wait_for_no_live_websockets();
  }

  void round_trips(int count) {
    for (int i = 0; i < count; ++i) {
      send();
      channel_->wait_for(++expected_);
    }
  }
  void stream(int count) {
    for (int i = 0; i < count; ++i) send();
    channel_->wait_for(expected_ += count);
  }

 private:
  void send() {
    CommandCall call;
    call.name = "ws_send";
    call.args = nlohmann::json{{"id", id_}, {"data", kText}};
    call.responder = Responder([](Answer answer) {
      if (std::holds_alternative<RejectAnswer>(answer))
        std::fprintf(stderr, "ws_send: %s\n", std::get<RejectAnswer>(answer).message.c_str());
    });
    commands::ws_send(*net_, call);
  }

  std::unique_ptr<Net> net_ = make_ws_test_net();
  std::shared_ptr<CountingChannel> channel_ = std::make_shared<CountingChannel>();
  std::uint32_t id_ = 0;
  long expected_ = 0;
};

// The same work done by a Beast client on the bench's own thread.
class PlainClient {
 public:
  explicit PlainClient(const WsTestServer& server) : ws_(io_) {
    ws_.next_layer().connect({asio::ip::make_address("127.0.0.1"), server.port()});
    ws_.handshake("127.0.0.1:" + std::to_string(server.port()), "/");
    ws_.text(true);
    ws_.auto_fragment(false);
  }
  ~PlainClient() {
    beast::error_code ignored;
    ws_.close(websocket::close_code::normal, ignored);
  }

  void round_trips(int count) {
    for (int i = 0; i < count; ++i) {
      ws_.write(asio::buffer(kText));
      ws_.read(buffer_);
      buffer_.consume(buffer_.size());
    }
  }

  // The same round trips through the asynchronous calls the bridge's tasks use, on this
  // thread: what the asynchronous machinery costs without any hand-over between threads.
  void async_round_trips(int count) {
    int done = 0;
    std::function<void()> next = [&] {
      if (done == count) return;
      ws_.async_write(asio::buffer(kText), [&](beast::error_code ec, std::size_t) {
        if (ec) return;
        ws_.async_read(buffer_, [&](beast::error_code ec, std::size_t) {
          if (ec) return;
          buffer_.consume(buffer_.size());
          ++done;
          next();
        });
      });
    };
    io_.restart();
    next();
    io_.run();
  }

  // One chain of writes and one of reads, concurrently, as the bridge's writer and reader.
  void stream(int count) {
    int written = 0;
    int read = 0;
    std::function<void()> write_next = [&] {
      if (written == count) return;
      ws_.async_write(asio::buffer(kText), [&](beast::error_code ec, std::size_t) {
        if (ec) return;
        ++written;
        write_next();
      });
    };
    std::function<void()> read_next = [&] {
      if (read == count) return;
      ws_.async_read(buffer_, [&](beast::error_code ec, std::size_t) {
        if (ec) return;
        buffer_.consume(buffer_.size());
        ++read;
        read_next();
      });
    };
    io_.restart();
    write_next();
    read_next();
    io_.run();
    if (read != count) std::fprintf(stderr, "plain client: only %d echoes\n", read);
  }

 private:
  asio::io_context io_;
  websocket::stream<asio::ip::tcp::socket> ws_;
  beast::flat_buffer buffer_;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Series {
  std::vector<double> seconds;
  std::vector<double> switches;
  void add(const Cost& cost) {
    seconds.push_back(cost.seconds);
    switches.push_back(cost.switches);
  }
};

void report(const char* what, const char* unit, double scale, int per_round, const Series& ours,
            const Series& plain) {
  const double a = median(ours.seconds) * scale;
  const double b = median(plain.seconds) * scale;
  std::printf("%-28s bridge %8.1f %s   plain Beast %8.1f %s   ratio %.2fx\n", what, a, unit, b,
              unit, a / b);
  std::printf("%-28s bridge %8.2f        plain Beast %8.2f\n", "  thread switches per message",
              median(ours.switches) / per_round, median(plain.switches) / per_round);
}

}  // namespace

int main() {
  WsTestServer server(WsTestServer::echo());
  BridgeClient bridge(server);
  PlainClient plain(server);
  bridge.round_trips(kWarmUp);
  plain.round_trips(kWarmUp);

  Series bridge_trips, plain_trips, plain_async_trips, bridge_stream, plain_stream;
  for (int round = 0; round < kRounds; ++round) {
    bridge_trips.add(measure([&] { bridge.round_trips(kRoundTrips); }));
    plain_trips.add(measure([&] { plain.round_trips(kRoundTrips); }));
    plain_async_trips.add(measure([&] { plain.async_round_trips(kRoundTrips); }));
    bridge_stream.add(measure([&] { bridge.stream(kStreamed); }));
    plain_stream.add(measure([&] { plain.stream(kStreamed); }));
  }

  std::printf("WebSocket bridge vs plain Beast client, medians of %d rounds\n", kRounds);
  report("round trip, 200-byte text:", "us", 1e6 / kRoundTrips, kRoundTrips, bridge_trips,
         plain_trips);
  report("  same, plain with async calls", "us", 1e6 / kRoundTrips, kRoundTrips, bridge_trips,
         plain_async_trips);
  const std::string streamed = std::to_string(kStreamed) + " texts streamed:";
  report(streamed.c_str(), "ms", 1e3, kStreamed, bridge_stream, plain_stream);
  return 0;
}
