#pragma once
// An unbounded multi-producer, single-consumer channel. Sending never blocks; the
// receiver waits asynchronously on an executor. The channel closes for the receiver when
// the last Sender is gone (after everything queued was taken), and for the senders when
// the Receiver is gone (send() then answers false and drops the item).
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/post.hpp>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace vexo {

template <class T>
class ChannelSender;
template <class T>
class ChannelReceiver;

namespace detail {
template <class T>
struct ChannelState {
  std::mutex mutex;
  std::deque<T> queue;
  std::size_t senders = 0;
  bool receiver_alive = true;
  std::function<void(std::optional<T>)> waiter;
  boost::asio::any_io_executor waiter_executor;

  // Called with the mutex held; hands the next item (or the end) to a waiting receiver.
  void wake_locked() {
    if (!waiter) return;
    std::optional<T> item;
    if (!queue.empty()) {
      item = std::move(queue.front());
      queue.pop_front();
    } else if (senders != 0) {
      return;
    }
    auto handler = std::exchange(waiter, nullptr);
    boost::asio::post(waiter_executor,
                      [handler = std::move(handler), item = std::move(item)]() mutable {
                        handler(std::move(item));
                      });
  }
};
}  // namespace detail

template <class T>
class ChannelSender {
 public:
  ChannelSender() = default;
  explicit ChannelSender(std::shared_ptr<detail::ChannelState<T>> state)
      : state_(std::move(state)) {
    if (state_) {
      std::lock_guard lock(state_->mutex);
      ++state_->senders;
    }
  }
  ChannelSender(const ChannelSender& other) : ChannelSender(other.state_) {}
  ChannelSender(ChannelSender&& other) noexcept : state_(std::move(other.state_)) {}
  ChannelSender& operator=(ChannelSender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~ChannelSender() { release(); }

  // False when the receiving end is gone; the item is dropped then.
  bool send(T item) const {
    if (!state_) return false;
    std::lock_guard lock(state_->mutex);
    if (!state_->receiver_alive) return false;
    state_->queue.push_back(std::move(item));
    state_->wake_locked();
    return true;
  }

  bool closed() const {
    if (!state_) return true;
    std::lock_guard lock(state_->mutex);
    return !state_->receiver_alive;
  }

  explicit operator bool() const { return state_ != nullptr; }

 private:
  void release() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    if (--state_->senders == 0) state_->wake_locked();
  }
  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class ChannelReceiver {
 public:
  ChannelReceiver() = default;
  explicit ChannelReceiver(std::shared_ptr<detail::ChannelState<T>> state)
      : state_(std::move(state)) {}
  ChannelReceiver(ChannelReceiver&&) noexcept = default;
  ChannelReceiver& operator=(ChannelReceiver&& other) noexcept {
    close();
    state_ = std::move(other.state_);
    return *this;
  }
  ~ChannelReceiver() { close(); }

  // Calls handler on executor with the next item, or with nullopt once every sender is
  // gone and the queue is empty. One wait at a time.
  template <class Handler>
  void async_receive(boost::asio::any_io_executor executor, Handler&& handler) {
    std::lock_guard lock(state_->mutex);
    state_->waiter = std::forward<Handler>(handler);
    state_->waiter_executor = std::move(executor);
    state_->wake_locked();
  }

  // Moves everything queued right now to the end of `out`, in order, without waiting, and
  // answers how many items that was. A consumer woken for one item takes the rest of a
  // burst under the same lock instead of one wake-up per item. Not while a wait is
  // pending.
  std::size_t try_receive_all(std::deque<T>& out) {
    std::lock_guard lock(state_->mutex);
    const std::size_t taken = state_->queue.size();
    if (out.empty()) {
      out.swap(state_->queue);
    } else {
      for (auto& item : state_->queue) out.push_back(std::move(item));
      state_->queue.clear();
    }
    return taken;
  }

  // Ends the receiving side: later sends fail, queued items are dropped.
  void close() {
    if (!state_) return;
    std::deque<T> dropped;
    std::function<void(std::optional<T>)> waiter;
    {
      std::lock_guard lock(state_->mutex);
      state_->receiver_alive = false;
      dropped.swap(state_->queue);
      waiter = std::exchange(state_->waiter, nullptr);
    }
    state_.reset();
  }

 private:
  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
std::pair<ChannelSender<T>, ChannelReceiver<T>> make_unbounded_channel() {
  auto state = std::make_shared<detail::ChannelState<T>>();
  return {ChannelSender<T>(state), ChannelReceiver<T>(state)};
}

}  // namespace vexo
