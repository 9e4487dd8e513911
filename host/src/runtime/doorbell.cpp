#include "runtime/doorbell.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vexo {

Result<std::shared_ptr<Doorbell>> Doorbell::create() {
  const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd < 0) return fail(std::string("cannot make a wake-up: ") + std::strerror(errno));
  return std::make_shared<Doorbell>(fd);
}

Doorbell::~Doorbell() { close(fd_); }

void Doorbell::ring() const noexcept {
  // Fails only when the counter would overflow, which leaves it readable all the same.
  (void)eventfd_write(fd_, 1);
}

void Doorbell::clear() const noexcept {
  eventfd_t ignored = 0;
  (void)eventfd_read(fd_, &ignored);
}

}  // namespace vexo
