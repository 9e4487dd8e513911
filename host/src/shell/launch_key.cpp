/*
 * Makes a key of 32 lowercase hex digits from 16 random bytes and compares presented keys with it.
 */
#include "shell/launch_key.hpp"

#include <openssl/crypto.h>
#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace vexo::shell {

Result<LaunchKey> LaunchKey::generate() {
  unsigned char bytes[16];
  std::size_t filled = 0;
  while (filled < sizeof bytes) {
    ssize_t n = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (n < 0) {
      // A signal may interrupt getrandom and a read may be short, so the loop resumes at filled
      // until all 16 bytes are in.
      if (errno == EINTR) continue;
      return fail(std::string("cannot read the entropy source: ") + std::strerror(errno));
    }
    filled += static_cast<std::size_t>(n);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : bytes) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0xf];
  }
  return LaunchKey(std::move(hex));
}

LaunchKey LaunchKey::from_hex(std::string hex) { return LaunchKey(std::move(hex)); }

bool LaunchKey::matches(std::string_view presented) const {
  // CRYPTO_memcmp reads the same count from both sides, so lengths must agree first.
  if (presented.size() != hex_.size()) return false;
  return CRYPTO_memcmp(presented.data(), hex_.data(), hex_.size()) == 0;
}

}  // namespace vexo::shell
