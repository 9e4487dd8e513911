#include "shell/main_queue.hpp"

#include <glib.h>

#include "fault/contain.hpp"

namespace vexo::shell {

void MainQueue::post(Task task) {
  bool schedule = false;
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    if (!scheduled_) scheduled_ = schedule = true;
  }
  // One idle source drains everything queued so far, so order never depends on how GLib
  // orders sources of equal priority.
  if (schedule) g_idle_add_full(G_PRIORITY_DEFAULT, &MainQueue::drain, this, nullptr);
}

int MainQueue::drain(void* self) {
  static_cast<MainQueue*>(self)->run_pending();
  return G_SOURCE_REMOVE;
}

void MainQueue::run_pending() {
  std::deque<Task> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(tasks_);
    scheduled_ = false;
  }
  // A task that throws is logged and the rest still run: the loop is inside GLib's C
  // frames, which an exception must never cross.
  for (auto& task : batch) (void)contain("a task on the main thread", task);
}

MainQueue& MainQueue::instance() {
  // Never destroyed: worker threads may still post while the process exits.
  static MainQueue* queue = new MainQueue();
  return *queue;
}

}  // namespace vexo::shell
