#pragma once
// A minisign signing key made for one test: signatures in minisign's file format, plain
// ("Ed") or prehashed ("ED"), and the public half in the forms the updater reads.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vexo::testing {

class MinisignSigner {
 public:
  MinisignSigner();  // a fresh key pair and key id

  // The public-key file, and that file as one base64 text (the configuration's form).
  std::string public_key_file() const;
  std::string public_key_base64() const;

  std::string sign(std::string_view data, bool prehashed = true,
                   std::string_view trusted_comment = "timestamp:1750000000\tfile:update") const;

 private:
  std::array<std::uint8_t, 8> key_id_{};
  std::array<std::uint8_t, 32> public_key_{};
  std::array<std::uint8_t, 64> secret_key_{};
};

std::string base64(std::string_view bytes);

}  // namespace vexo::testing
