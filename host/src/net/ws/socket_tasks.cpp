#include "net/ws/socket_tasks.hpp"

#include <atomic>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <deque>
#include <exception>
#include <optional>
#include <string_view>
#include <utility>

#include "net/net.hpp"
#include "net/ws/socket_thread.hpp"
#include "net/ws/ws_event.hpp"

namespace vexo {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;

namespace {

std::atomic<std::size_t> live_count{0};

// A read buffer that grew for one large message is given back rather than kept for the
// life of the socket.
constexpr std::size_t kKeptReadBuffer = 64 * 1024;

constexpr auto kAsTuple = asio::as_tuple(asio::use_awaitable);

// The writer's wait for the page's next command: the socket's doorbell in the socket
// thread's reactor. Made over the doorbell's descriptor, which it must not close.
class DoorbellWait {
 public:
  DoorbellWait(const asio::any_io_executor& executor, std::shared_ptr<Doorbell> bell)
      : bell_(std::move(bell)), descriptor_(executor, bell_->fd()) {}
  ~DoorbellWait() { (void)descriptor_.release(); }
  DoorbellWait(const DoorbellWait&) = delete;
  DoorbellWait& operator=(const DoorbellWait&) = delete;

  // Until rung; a ring that came first counts. False when the wait itself failed.
  asio::awaitable<bool> rung() {
    auto [ec] = co_await descriptor_.async_wait(asio::posix::descriptor_base::wait_read, kAsTuple);
    bell_->clear();
    co_return !ec;
  }

 private:
  std::shared_ptr<Doorbell> bell_;
  asio::posix::stream_descriptor descriptor_;
};

template <class WebSocket>
class SocketSession : public std::enable_shared_from_this<SocketSession<WebSocket>> {
 public:
  SocketSession(Net& net, std::uint32_t id, std::unique_ptr<WebSocket> ws,
                std::shared_ptr<asio::ssl::context> tls, std::shared_ptr<EventChannel> events,
                const WsLimits& limits)
      : net_(net),
        id_(id),
        tls_(std::move(tls)),
        ws_(std::move(ws)),
        events_(std::move(events)),
        limits_(limits),
        watch_timer_(ws_->get_executor()) {
    ++live_count;
  }
  ~SocketSession() { --live_count; }

  void start(SocketReceiver commands, std::shared_ptr<Doorbell> doorbell) {
    auto self = this->shared_from_this();
    auto executor = ws_->get_executor();
    auto ignore = [](std::exception_ptr) {};
    asio::co_spawn(executor, writer(self, std::move(commands), std::move(doorbell)), ignore);
    asio::co_spawn(executor, reader(self), ignore);
    asio::co_spawn(executor, watch_page(self), ignore);
  }

 private:
  // Counts a task down when its coroutine ends, however it ends.
  struct TaskScope {
    std::shared_ptr<SocketSession> session;
    bool* running;
    ~TaskScope() {
      *running = false;
      if (--session->tasks_ == 0) session->watch_timer_.cancel();
    }
  };

  static asio::awaitable<void> writer(std::shared_ptr<SocketSession> self, SocketReceiver commands,
                                      std::shared_ptr<Doorbell> doorbell) {
    TaskScope scope{self, &self->writer_running_};
    auto& ws = *self->ws_;
    DoorbellWait wait(ws.get_executor(), std::move(doorbell));
    // Whatever was queued since the last look is taken at once, so texts that pile up
    // while a write is under way go out one after another; only an empty queue costs a
    // wait (and the sender a ring of this thread's doorbell).
    std::deque<SocketCommand> batch;
    for (;;) {
      if (commands.try_receive_all(batch) == 0) {
        const ChannelWait next = commands.arm();
        if (next == ChannelWait::ended) break;  // the table's sender is gone, nothing is queued
        if (next == ChannelWait::armed && !co_await wait.rung()) break;
        continue;
      }
      const bool go_on = co_await write_batch(*self, ws, batch);
      if (!go_on) break;
    }
    commands.close();  // later sends on this id answer "socket is closed"; the rest is dropped
  }

  // Writes the batch in order, releasing each text once it is written; false once the
  // writer has to end (a failed write, or the close request).
  static asio::awaitable<bool> write_batch(SocketSession& self, WebSocket& ws,
                                           std::deque<SocketCommand>& batch) {
    while (!batch.empty()) {
      if (batch.front().kind == SocketCommand::Kind::Send) {
        auto [ec, written] = co_await ws.async_write(asio::buffer(batch.front().text), kAsTuple);
        batch.pop_front();
        if (ec) {
          self.emit(WsEvent::error(ec.message()));
          co_return false;
        }
        continue;
      }
      // A close frame without status code or reason. Beast then waits (bounded by the
      // handshake limit) for the peer's answer, which the reader may be the one to see.
      auto [ec] = co_await ws.async_close(websocket::close_reason{}, kAsTuple);
      self.close_error_ = ec;
      self.close_completed_ = !ec;
      co_return false;
    }
    co_return true;
  }

  static asio::awaitable<void> reader(std::shared_ptr<SocketSession> self) {
    TaskScope scope{self, &self->reader_running_};
    auto& ws = *self->ws_;
    beast::flat_buffer buffer;
    std::optional<websocket::close_reason> close;
    for (;;) {
      auto [ec, size] = co_await ws.async_read(buffer, kAsTuple);
      if (!ec) {
        if (ws.got_text()) {
          auto data = buffer.cdata();
          self->emit(WsEvent::message(
              std::string_view(static_cast<const char*>(data.data()), data.size())));
        }
        buffer.consume(buffer.size());
        if (buffer.capacity() > kKeptReadBuffer) buffer.shrink_to_fit();
        continue;
      }
      // The closing handshake completed: by this read, or by the writer's close, which
      // took over reading while this read waited its turn.
      if (ec == websocket::error::closed ||
          (ec == asio::error::operation_aborted && self->close_completed_)) {
        close = ws.reason();
        break;
      }
      const auto& failure =
          ec == asio::error::operation_aborted && self->close_error_ ? self->close_error_ : ec;
      self->emit(WsEvent::error(failure.message()));
      break;
    }
    if (!close) {
      self->emit(WsEvent::closed(1006, "connection lost"));
    } else if (close->code == websocket::close_code::none) {
      self->emit(WsEvent::closed(1005, ""));
    } else {
      self->emit(WsEvent::closed(static_cast<std::uint16_t>(close->code),
                                 std::string_view(close->reason.data(), close->reason.size())));
    }
  }

  // Nobody can close the socket of a page that has gone, so the socket watches for that
  // itself; once gone, the close handshake gets one handshake limit before the
  // connection is cut.
  static asio::awaitable<void> watch_page(std::shared_ptr<SocketSession> self) {
    while (self->tasks_ > 0) {
      const bool was_gone = self->gone_;
      self->watch_timer_.expires_after(was_gone ? self->limits_.handshake
                                                : self->limits_.page_check);
      auto [ec] = co_await self->watch_timer_.async_wait(kAsTuple);
      if (self->tasks_ == 0) break;
      if (was_gone && !ec) {
        self->cut_connection();
        break;
      }
      if (!self->gone_ && !self->events_->alive()) self->page_gone();
    }
    release_outside(std::move(self));
  }

  // The session owns the timer whose completion is running now; it is released by a
  // later handler of the socket thread, never from inside its own.
  static void release_outside(std::shared_ptr<SocketSession> self) {
    asio::post(socket_io(), [self = std::move(self)]() mutable { self.reset(); });
  }

  void emit(const WsEvent& event) {
    if (gone_) return;
    if (!send_ws_event(*events_, event)) page_gone();
  }

  void page_gone() {
    if (gone_) return;
    gone_ = true;
    abandon_socket(net_, id_);
    if (!writer_running_) cut_connection();
    watch_timer_.cancel();  // re-armed with the close bound
  }

  void cut_connection() {
    beast::error_code ignored;
    beast::get_lowest_layer(*ws_).socket().close(ignored);
  }

  Net& net_;
  const std::uint32_t id_;
  std::shared_ptr<asio::ssl::context> tls_;  // outlives the stream that refers to it
  std::unique_ptr<WebSocket> ws_;
  std::shared_ptr<EventChannel> events_;
  const WsLimits limits_;
  asio::steady_timer watch_timer_;
  int tasks_ = 2;
  bool writer_running_ = true;
  bool reader_running_ = true;
  bool gone_ = false;
  bool close_completed_ = false;
  beast::error_code close_error_;
};

}  // namespace

template <class WebSocket>
void start_socket_tasks(Net& net, std::uint32_t id, std::unique_ptr<WebSocket> ws,
                        std::shared_ptr<asio::ssl::context> tls, SocketCommands commands,
                        std::shared_ptr<EventChannel> events, const WsLimits& limits) {
  auto session = std::make_shared<SocketSession<WebSocket>>(net, id, std::move(ws), std::move(tls),
                                                            std::move(events), limits);
  session->start(std::move(commands.receiver), std::move(commands.doorbell));
}

template void start_socket_tasks<PlainWebSocket>(Net&, std::uint32_t,
                                                 std::unique_ptr<PlainWebSocket>,
                                                 std::shared_ptr<asio::ssl::context>,
                                                 SocketCommands, std::shared_ptr<EventChannel>,
                                                 const WsLimits&);
template void start_socket_tasks<TlsWebSocket>(Net&, std::uint32_t, std::unique_ptr<TlsWebSocket>,
                                               std::shared_ptr<asio::ssl::context>, SocketCommands,
                                               std::shared_ptr<EventChannel>, const WsLimits&);

bool abandon_socket(Net& net, std::uint32_t id) {
  bool queued = false;
  if (auto sender = socket_sender(net, id)) queued = sender->send(SocketCommand::close());
  SocketSender removed;
  {
    std::lock_guard lock(net.sockets_mutex);
    auto found = net.sockets.find(id);
    if (found != net.sockets.end()) {
      removed = std::move(found->second);
      net.sockets.erase(found);
    }
  }
  return queued;
}

std::size_t live_websockets() { return live_count.load(); }

}  // namespace vexo
