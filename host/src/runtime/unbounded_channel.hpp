#pragma once
// An unbounded multi-producer, single-consumer channel. Sending never blocks. The receiver
// takes everything queued at once; when nothing is, it arms the channel's wake-up, which the
// next sender (or the last sender going away) runs once, on its own thread, after it has let
// go of the channel's lock: a receiver woken onto the sender's core never finds the lock
// still held by the thread it displaced. The channel ends for the receiver when the last
// Sender is gone and everything queued was taken, and for the senders when the Receiver is
// gone (send() then answers false and drops the item).
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace vexo {

template <class T>
class ChannelSender;
template <class T>
class ChannelReceiver;

namespace detail {
template <class T>
struct ChannelState {
  explicit ChannelState(std::function<void()> wake) : wake(std::move(wake)) {}

  // Fixed at creation, so that a sender may run it outside the lock.
  const std::function<void()> wake;

  std::mutex mutex;
  std::deque<T> queue;
  std::size_t senders = 0;
  bool receiver_alive = true;
  bool armed = false;

  // Runs the wake-up once the lock is let go, when the receiver had armed it.
  void wake_after(std::unique_lock<std::mutex>& lock) {
    const bool was_armed = std::exchange(armed, false);
    lock.unlock();
    if (was_armed && wake) wake();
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
    std::unique_lock lock(state_->mutex);
    if (!state_->receiver_alive) return false;
    state_->queue.push_back(std::move(item));
    state_->wake_after(lock);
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
    std::unique_lock lock(state_->mutex);
    if (--state_->senders == 0)
      state_->wake_after(lock);  // the receiver learns that the channel has ended
  }
  std::shared_ptr<detail::ChannelState<T>> state_;
};

// What the receiver should do when try_receive_all found nothing.
enum class ChannelWait {
  armed,  // wait for the wake-up: it runs once something is queued or the channel ends
  ready,  // something was queued meanwhile: take it
  ended,  // no sender is left and nothing is queued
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

  // Moves everything queued right now to the end of `out`, in order, without waiting, and
  // answers how many items that was. A consumer woken for one item takes the rest of a
  // burst under the same lock instead of one wake-up per item.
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

  // Arms the wake-up unless there is something to take or the channel has ended.
  ChannelWait arm() {
    std::lock_guard lock(state_->mutex);
    if (!state_->queue.empty()) return ChannelWait::ready;
    if (state_->senders == 0) return ChannelWait::ended;
    state_->armed = true;
    return ChannelWait::armed;
  }

  // Ends the receiving side: later sends fail, queued items are dropped.
  void close() {
    if (!state_) return;
    std::deque<T> dropped;
    {
      std::lock_guard lock(state_->mutex);
      state_->receiver_alive = false;
      state_->armed = false;
      dropped.swap(state_->queue);
    }
    state_.reset();
  }

 private:
  std::shared_ptr<detail::ChannelState<T>> state_;
};

// `wake` is what an armed receiver is woken with; it runs on a sender's thread, with no lock
// of the channel held, and must neither block nor throw.
template <class T>
std::pair<ChannelSender<T>, ChannelReceiver<T>> make_unbounded_channel(
    std::function<void()> wake = {}) {
  auto state = std::make_shared<detail::ChannelState<T>>(std::move(wake));
  return {ChannelSender<T>(state), ChannelReceiver<T>(state)};
}

}  // namespace vexo
