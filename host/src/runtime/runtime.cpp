#include "runtime/runtime.hpp"

#include <pthread.h>

#include <algorithm>

namespace vexo {

Runtime::Runtime(unsigned workers, unsigned blocking_threads)
    : guard_(boost::asio::make_work_guard(io_)), blocking_(std::max(1u, blocking_threads)) {
  if (workers == 0) workers = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
  workers_.reserve(workers);
  for (unsigned i = 0; i < workers; ++i)
    workers_.emplace_back([this] {
      pthread_setname_np(pthread_self(), "vx-runtime");
      serve();
    });
}

Runtime::~Runtime() { shutdown(); }

void Runtime::serve() {
  // A handler of a socket or timer that throws leaves run(); the worker logs it and goes
  // back to serving instead of ending the process.
  for (;;) {
    bool failed = contain("a handler on the async runtime", [this] { io_.run(); }).has_value();
    if (!failed) return;
  }
}

void Runtime::shutdown() {
  if (stopped_) return;
  stopped_ = true;
  guard_.reset();
  io_.stop();
  for (auto& worker : workers_) worker.join();
  blocking_.stop();
  blocking_.join();
}

Runtime& runtime() {
  // Never destroyed: tasks may still be running when the process exits, and the shell
  // ends the process without unwinding.
  static Runtime* instance = new Runtime();
  return *instance;
}

}  // namespace vexo
