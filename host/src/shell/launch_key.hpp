#pragma once
// The per-launch key: 16 bytes from the system's entropy source, given only to the page's
// bridge and checked on every command call, so no other document can reach the host.
#include <string>
#include <string_view>

#include "result.hpp"

namespace vexo::shell {

class LaunchKey {
 public:
  static Result<LaunchKey> generate();
  static LaunchKey from_hex(std::string hex);  // tests

  const std::string& hex() const { return hex_; }
  // Constant-time comparison with what a call presented.
  bool matches(std::string_view presented) const;

 private:
  explicit LaunchKey(std::string hex) : hex_(std::move(hex)) {}
  std::string hex_;
};

}  // namespace vexo::shell
