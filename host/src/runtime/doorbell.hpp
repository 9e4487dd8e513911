#pragma once
// A wake-up that any thread rings and one thread waits for in its reactor: an eventfd.
// Ringing takes no lock and never blocks. That is the point of it: a post to an io_context
// from another thread signals the reactor while holding the context's lock, so a woken
// thread that got the poster's core at once went straight back to sleep on that lock, and
// each message paid two more thread switches.
#include <memory>

#include "result.hpp"

namespace vexo {

class Doorbell {
 public:
  // Fails with the system's text when no eventfd can be had.
  static Result<std::shared_ptr<Doorbell>> create();

  explicit Doorbell(int fd) : fd_(fd) {}
  ~Doorbell();
  Doorbell(const Doorbell&) = delete;
  Doorbell& operator=(const Doorbell&) = delete;

  // Any thread. Rings that come before the waiter looks count.
  void ring() const noexcept;
  // The waiter, once woken: forgets the rings so far, so the next wait waits for a new one.
  void clear() const noexcept;
  // Readable while rung; non-blocking, and owned here (a reactor object made over it must
  // be released, not closed).
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace vexo
