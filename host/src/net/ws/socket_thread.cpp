#include "net/ws/socket_thread.hpp"

#include <pthread.h>

#include <boost/asio/executor_work_guard.hpp>
#include <thread>

namespace vexo {

namespace {

class SocketThread {
 public:
  // The hint tells Asio that one thread runs the context, so a completion never wakes a
  // second one; posting from other threads stays safe.
  SocketThread() : io_(1), guard_(boost::asio::make_work_guard(io_)), thread_([this] { run(); }) {}

  boost::asio::io_context& io() { return io_; }

 private:
  void run() {
    pthread_setname_np(pthread_self(), "vx-socket");
    io_.run();
  }

  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard_;
  std::thread thread_;
};

}  // namespace

boost::asio::io_context& socket_io() {
  // Never destroyed, like the runtime: sockets may be open when the process ends, and the
  // shell ends it without unwinding.
  static SocketThread* instance = new SocketThread();
  return instance->io();
}

}  // namespace vexo
