#pragma once
// A D-Bus session bus of the calling process's own, with no service files (nothing is
// activated on it), for tests that must not share the desktop's or the suite's bus.
// Stopped when the object goes.
#include <optional>
#include <string>

namespace vexo::testing {

class PrivateSessionBus {
 public:
  static std::optional<PrivateSessionBus> start();
  PrivateSessionBus(PrivateSessionBus&& other) noexcept;
  PrivateSessionBus& operator=(PrivateSessionBus&&) = delete;
  ~PrivateSessionBus();

  const std::string& address() const { return address_; }
  // A fresh directory that lives as long as the bus (for HOME and friends).
  const std::string& directory() const { return directory_; }

 private:
  PrivateSessionBus() = default;
  std::string address_;
  std::string directory_;
  int pid_ = 0;
};

}  // namespace vexo::testing
