#pragma once
// Work handed to the GTK main thread from any thread, run there in the order it was posted.
// Answers of spawned commands, channel messages and single-instance requests all come back
// through here, so the web view is only ever touched on its own thread.
#include <deque>
#include <functional>
#include <mutex>

namespace vexo::shell {

class MainQueue {
 public:
  using Task = std::function<void()>;

  // Thread-safe. Tasks run on the thread that runs the default GLib main context.
  void post(Task task);

  // The process-wide queue.
  static MainQueue& instance();

 private:
  static int drain(void* self);
  void run_pending();

  std::mutex mutex_;
  std::deque<Task> tasks_;
  bool scheduled_ = false;
};

}  // namespace vexo::shell
