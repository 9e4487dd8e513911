#pragma once
// Verifying minisign signatures (Ed25519): the plain form "Ed", which signs the file itself,
// and the prehashed form "ED", which signs the file's BLAKE2b-512 digest. A signature holds
// the key id of the key that made it and a trusted comment signed together with it; both are
// checked.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "result.hpp"

namespace vexo::shell {

struct MinisignKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> public_key{};
};

struct MinisignSignature {
  bool prehashed = false;
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

// The text of a minisign public-key file: an untrusted comment line, then the key line.
Result<MinisignKey> parse_minisign_key(std::string_view file_text);
// The same file as one base64 text, the form the built-in configuration holds.
Result<MinisignKey> parse_minisign_key_base64(std::string_view base64);

// The text of a minisign signature file: untrusted comment, signature line, trusted comment,
// global signature line.
Result<MinisignSignature> parse_minisign_signature(std::string_view file_text);

// Succeeds only when `data` is exactly what the key signed.
Result<void> verify_minisign(const MinisignKey& key, const MinisignSignature& signature,
                             std::string_view data);

// The key id as minisign shows it: 16 hex digits, the bytes read little-endian.
std::string minisign_key_id_text(const std::array<std::uint8_t, 8>& key_id);

// Standard base64 (padded) to bytes; nothing when the text is not base64.
Result<std::string> decode_base64(std::string_view text);

}  // namespace vexo::shell
