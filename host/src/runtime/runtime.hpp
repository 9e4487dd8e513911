#pragma once
// The process's async runtime: an io_context served by a pool of worker threads for
// tasks, timers and sockets, and a separate pool for blocking work (keychain calls,
// system name lookups) so that it never starves the tasks.
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <thread>
#include <utility>
#include <vector>

#include "fault/contain.hpp"

namespace vexo {

class Runtime {
 public:
  explicit Runtime(unsigned workers = 0, unsigned blocking_threads = 8);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  boost::asio::io_context& io() { return io_; }
  boost::asio::io_context::executor_type executor() { return io_.get_executor(); }
  boost::asio::thread_pool& blocking() { return blocking_; }

  // A detached task: runs to completion on a worker thread; nobody keeps a handle to it.
  // A task that throws is logged and ends alone; whatever it owned (a call's responder)
  // is released and answers for it.
  template <class F>
  void spawn(F&& task) {
    boost::asio::post(io_, [task = std::forward<F>(task)]() mutable {
      (void)contain("a task on the async runtime", task);
    });
  }

  // Work that may block for a while; its completion should post back with spawn().
  template <class F>
  void spawn_blocking(F&& work) {
    boost::asio::post(blocking_, [work = std::forward<F>(work)]() mutable {
      (void)contain("blocking work on the async runtime", work);
    });
  }

  // Stops the workers and joins them; called by the destructor.
  void shutdown();

 private:
  void serve();
  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard_;
  boost::asio::thread_pool blocking_;
  std::vector<std::thread> workers_;
  bool stopped_ = false;
};

// The process-wide runtime, started on first use.
Runtime& runtime();

}  // namespace vexo
