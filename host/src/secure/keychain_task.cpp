#include "secure/keychain_task.hpp"

#include <atomic>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <memory>
#include <mutex>
#include <string>

#include "runtime/runtime.hpp"
#include "secure/glib_ptr.hpp"
#include "secure/keychain_error.hpp"

namespace vexo::secure {

namespace {

// libsecret keeps process-wide state that is not safe to drive from several threads at
// once, so the operations take turns; waiting for a turn counts against the same bound.
std::timed_mutex& store_turn() {
  static std::timed_mutex turn;
  return turn;
}

std::string timed_out_text(std::chrono::milliseconds timeout) {
  return access_error("no answer from the Secret Service within " +
                      std::to_string(timeout.count()) + " ms");
}

struct TaskState {
  Responder responder;
  GObjectPtr<GCancellable> cancellable{g_cancellable_new()};
  std::atomic<bool> settled{false};

  // The first of the work and the time-out answers; the other is dropped.
  bool settle() { return !settled.exchange(true); }
};

}  // namespace

void run_keychain_task(Responder responder, KeychainWork work, std::chrono::milliseconds timeout) {
  auto state = std::make_shared<TaskState>();
  state->responder = std::move(responder);

  // The timer lives on a strand: it is armed here, before the work can finish, and only
  // touched through the strand afterwards.
  auto strand = boost::asio::make_strand(runtime().io());
  auto timer = std::make_shared<boost::asio::steady_timer>(strand, timeout);
  timer->async_wait([state, timer, timeout](const boost::system::error_code& ec) {
    if (ec || !state->settle()) return;
    g_cancellable_cancel(state->cancellable.get());
    state->responder.reject(timed_out_text(timeout));
  });

  runtime().spawn_blocking([state, timer, strand, timeout, work = std::move(work)]() mutable {
    Result<nlohmann::json> result = fail(timed_out_text(timeout));
    {
      std::unique_lock turn(store_turn(), std::defer_lock);
      if (turn.try_lock_for(timeout) && !g_cancellable_is_cancelled(state->cancellable.get()))
        result = work(state->cancellable.get());
    }
    if (state->settle()) {
      if (result)
        state->responder.resolve(std::move(result).value());
      else
        state->responder.reject(result.error());
    }
    boost::asio::post(strand, [timer] { timer->cancel(); });
  });
}

}  // namespace vexo::secure
