#include "net/ws/socket_tasks.hpp"

#include <atomic>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <deque>
#include <exception>
#include <optional>
#include <string_view>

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

// The next command of the channel, received on the awaiting coroutine's executor (the
// socket thread). The initiation captures nothing but a reference and takes the
// executor from the handler: with GCC 12 and this Boost, an executor captured by an
// awaitable initiation was released once too often, freeing the executor under its tasks.
auto next_command(SocketReceiver& commands) {
  return asio::async_initiate<decltype(asio::use_awaitable), void(std::optional<SocketCommand>)>(
      [&commands](auto handler) {
        auto executor = asio::get_associated_executor(handler);
        // The channel keeps a copyable callback; the coroutine's handler is move-only.
        auto shared = std::make_shared<decltype(handler)>(std::move(handler));
        commands.async_receive(
            executor, [shared](std::optional<SocketCommand> item) { (*shared)(std::move(item)); });
      },
      asio::use_awaitable);
}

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

  void start(SocketReceiver commands) {
    auto self = this->shared_from_this();
    auto executor = ws_->get_executor();
    auto ignore = [](std::exception_ptr) {};
    asio::co_spawn(executor, writer(self, std::move(commands)), ignore);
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

  static asio::awaitable<void> writer(std::shared_ptr<SocketSession> self,
                                      SocketReceiver commands) {
    TaskScope scope{self, &self->writer_running_};
    auto& ws = *self->ws_;
    // Whatever was queued since the last look is taken at once; only an empty queue costs
    // a wait (and the sender a wake-up of this thread).
    std::deque<SocketCommand> batch;
    for (;;) {
      if (commands.try_receive_all(batch) == 0) {
        auto command = co_await next_command(commands);
        if (!command) break;  // the table's sender is gone and nothing is queued
        batch.push_back(std::move(*command));
        commands.try_receive_all(batch);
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
                        std::shared_ptr<asio::ssl::context> tls, SocketReceiver commands,
                        std::shared_ptr<EventChannel> events, const WsLimits& limits) {
  auto session = std::make_shared<SocketSession<WebSocket>>(net, id, std::move(ws), std::move(tls),
                                                            std::move(events), limits);
  session->start(std::move(commands));
}

template void start_socket_tasks<PlainWebSocket>(Net&, std::uint32_t,
                                                 std::unique_ptr<PlainWebSocket>,
                                                 std::shared_ptr<asio::ssl::context>,
                                                 SocketReceiver, std::shared_ptr<EventChannel>,
                                                 const WsLimits&);
template void start_socket_tasks<TlsWebSocket>(Net&, std::uint32_t, std::unique_ptr<TlsWebSocket>,
                                               std::shared_ptr<asio::ssl::context>, SocketReceiver,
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
