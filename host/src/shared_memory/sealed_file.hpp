#pragma once
// Bytes handed between the host and its web process as a sealed memory file: written once by
// the side that makes it, sealed against any change of size or contents, and passed as a file
// descriptor. The receiving side trusts nothing about a descriptor it is given: it must be an
// in-memory file carrying those seals, of the size announced and within a cap, before a byte
// of it is read. Plain POSIX, no engine headers: the host and the web-process
// extension both build it.
#include <cstddef>
#include <string>
#include <string_view>

#include "result.hpp"

namespace vexo::shared_memory {

// One file descriptor, closed with its owner.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release();

 private:
  int fd_ = -1;
};

// The seals every accepted file carries: neither its size nor its contents can change any
// more, and no seal can be taken off.
int required_seals();

// A new sealed memory file holding a copy of `bytes`.
Result<UniqueFd> seal_copy(std::string_view bytes);

// The size of a file given by the other side, once it is shown to be a sealed memory file of
// exactly `announced` bytes and at most `cap`.
Result<std::size_t> checked_size(int fd, std::size_t announced, std::size_t cap);

// Reads `size` bytes from the start of the file into `out`, which has the room.
Result<void> read_all(int fd, char* out, std::size_t size);

}  // namespace vexo::shared_memory
