// The native WebSocket bridge against a plain Beast client in the same process, both on
// the same loopback echo server: a 200-byte text's round trip (ws_send, the writer task,
// the echo, the reader task, the message event), and 10,000 texts streamed through.
// The two take turns, round after round, so that a load on the machine hits both alike;
// the medians of the rounds and their ratio are printed, with the thread switches per
// message (context switches of every thread of the process, the echo server's included,
// and which threads paid them) as the count of hand-overs between threads. The plain
// client's round trips are measured twice: with blocking calls, and with the asynchronous
// calls the bridge's tasks are made of.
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
#include "load_average.hpp"
#include "net/ws/socket_tasks.hpp"
#include "support/ws_test_net.hpp"
#include "support/ws_test_server.hpp"
#include "thread_costs.hpp"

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

// What one measured stretch cost: wall time, and the threads' costs per message.
struct Cost {
  double seconds = 0;
  bench::CostPerMessage threads;
};

template <class F>
Cost measure(int messages, F&& work) {
  const auto before = bench::cost_snapshot();
  const auto start = Clock::now();
  work();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return {seconds, bench::cost_between(before, bench::cost_snapshot(), bench::current_thread_id(),
                                       messages)};
}

// Counts message events as a page would receive them (each one a JSON text).
class CountingChannel : public EventChannel {
 public:
  bool send(std::string message) override {
    if (message.rfind(R"({"type":"message")", 0) != 0) return true;
    bool wake = false;
    {
      std::lock_guard lock(mutex_);
      wake = ++messages_ == awaited_;
    }
    // Only the awaited event wakes the bench thread, and only once the lock is free, so the
    // count measures the bridge rather than this channel.
    if (wake) changed_.notify_all();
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
  std::vector<Cost> rounds;
  void add(Cost cost) { rounds.push_back(std::move(cost)); }
  double median_seconds() const {
    std::vector<double> seconds;
    for (const auto& round : rounds) seconds.push_back(round.seconds);
    return median(seconds);
  }
  // The threads' costs of the round whose switch count is the median.
  const bench::CostPerMessage& median_threads() const {
    std::vector<const Cost*> sorted;
    for (const auto& round : rounds) sorted.push_back(&round);
    std::sort(sorted.begin(), sorted.end(), [](const Cost* a, const Cost* b) {
      return a->threads.switches < b->threads.switches;
    });
    return sorted[sorted.size() / 2]->threads;
  }
};

void report(const char* what, const char* unit, double scale, const Series& ours,
            const Series& plain) {
  const double a = ours.median_seconds() * scale;
  const double b = plain.median_seconds() * scale;
  std::printf("%-30s bridge %8.1f %s   plain Beast %8.1f %s   ratio %.2fx\n", what, a, unit, b,
              unit, a / b);
  std::printf("  per message, bridge:      %s\n", bench::describe(ours.median_threads()).c_str());
  std::printf("  per message, plain Beast: %s\n", bench::describe(plain.median_threads()).c_str());
}

}  // namespace

int main() {
  const std::string load_at_start = bench::load_average();
  WsTestServer server(WsTestServer::echo());
  BridgeClient bridge(server);
  PlainClient plain(server);
  bridge.round_trips(kWarmUp);
  plain.round_trips(kWarmUp);

  Series bridge_trips, plain_trips, plain_async_trips, bridge_stream, plain_stream;
  for (int round = 0; round < kRounds; ++round) {
    bridge_trips.add(measure(kRoundTrips, [&] { bridge.round_trips(kRoundTrips); }));
    plain_trips.add(measure(kRoundTrips, [&] { plain.round_trips(kRoundTrips); }));
    plain_async_trips.add(measure(kRoundTrips, [&] { plain.async_round_trips(kRoundTrips); }));
    bridge_stream.add(measure(kStreamed, [&] { bridge.stream(kStreamed); }));
    plain_stream.add(measure(kStreamed, [&] { plain.stream(kStreamed); }));
  }

  std::printf("WebSocket bridge vs plain Beast client, medians of %d rounds\n", kRounds);
  std::printf("load average: %s at the start, %s at the end\n", load_at_start.c_str(),
              bench::load_average().c_str());
  report("round trip, 200-byte text:", "us", 1e6 / kRoundTrips, bridge_trips, plain_trips);
  report("same, plain with async calls:", "us", 1e6 / kRoundTrips, bridge_trips, plain_async_trips);
  const std::string streamed = std::to_string(kStreamed) + " texts streamed:";
  report(streamed.c_str(), "ms", 1e3, bridge_stream, plain_stream);
  return 0;
}
