#include "shared_memory/sealed_file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace vexo::shared_memory {

namespace {

std::string system_text(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

int UniqueFd::release() { return std::exchange(fd_, -1); }

int required_seals() { return F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE; }

Result<UniqueFd> seal_copy(std::string_view bytes) {
  UniqueFd fd(::memfd_create("vexo-bytes", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!fd.valid()) return fail(system_text("memfd_create"));
  // One write lets the kernel fill the file's pages without a fault per page here; only a
  // signal can cut it short, after which it goes on from where it stopped.
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(system_text("writing the shared bytes"));
    done += std::size_t(n);
  }
  if (::fcntl(fd.get(), F_ADD_SEALS, required_seals()) != 0)
    return fail(system_text("sealing the shared bytes"));
  return fd;
}

Result<std::size_t> checked_size(int fd, std::size_t announced, std::size_t cap) {
  struct stat facts {};
  if (::fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode))
    return fail("the shared bytes are not a memory file");
  // Files on disk, pipes and sockets carry no seals; a memory file the sender can still
  // shrink, grow or write would change under the reader.
  int seals = ::fcntl(fd, F_GET_SEALS);
  if (seals < 0 || (seals & required_seals()) != required_seals())
    return fail("the shared bytes are not sealed");
  if (facts.st_size < 0 || std::size_t(facts.st_size) > cap)
    return fail("the shared bytes are larger than " + std::to_string(cap) + " bytes");
  if (std::size_t(facts.st_size) != announced)
    return fail("the shared bytes are not of the announced size");
  return std::size_t(facts.st_size);
}

Result<void> read_all(int fd, char* out, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fd, out + done, size - done, off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(system_text("reading the shared bytes"));
    if (n == 0) return fail("the shared bytes ended early");
    done += std::size_t(n);
  }
  return {};
}

}  // namespace vexo::shared_memory
