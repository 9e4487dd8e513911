/*
 * Reads minisign public keys and signatures from their text and checks data against them with
 * libsodium. The parsers split the text into lines, decode the base64 and cut the bytes at fixed
 * offsets: two for the algorithm, eight for the key id, then the key or signature. verify_minisign
 * compares the key ids, then checks the signature over the data and last the one over the trusted
 * comment. Parsing alone proves nothing about the data.
 */
#include "shell/updater/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace vexo::shell {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

// "a\r\nb\n" gives "a" and "b": a final newline adds no empty line, while empty lines in between
// are kept. The views point into text, which must outlive them.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool sodium_ready() {
  // The static is initialised once, even when several threads arrive together. sodium_init returns
  // 1 when the library was already started, which counts as ready too.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

Result<std::string> decode_base64(std::string_view text) {
  if (!sodium_ready()) return fail("the signature library cannot start");
  // Four characters hold at most three bytes, and the extra 3 cover the division's rounding down.
  // A key line of 56 characters gets 45 bytes of room for its 42.
  std::string bytes(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // No characters are set to be ignored, so white space is refused as well. Given an end pointer,
  // the decoder stops at the first foreign character and still reports success, so end must be
  // compared with the end of the text.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                        text.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return fail("not base64");
  bytes.resize(length);
  return bytes;
}

std::string minisign_key_id_text(const std::array<std::uint8_t, 8>& key_id) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  // Goes from the last byte to the first: the bytes 01 02 03 04 05 06 07 08 give
  // "0807060504030201".
  for (auto it = key_id.rbegin(); it != key_id.rend(); ++it) {
    text += kHex[*it >> 4];
    text += kHex[*it & 0xF];
  }
  return text;
}

Result<MinisignKey> parse_minisign_key(std::string_view file_text) {
  auto lines = lines_of(file_text);
  if (lines.size() < 2 || !lines[0].starts_with(kUntrusted))
    return fail("the update key is not a minisign public key");
  auto raw = decode_base64(lines[1]);
  // The 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the key. The length test
  // comes first, so the copies below stay inside the data.
  if (!raw || raw->size() != 42 || raw->compare(0, 2, "Ed") != 0)
    return fail("the update key is not a minisign public key");
  MinisignKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.public_key.data(), raw->data() + 10, 32);
  return key;
}

Result<MinisignKey> parse_minisign_key_base64(std::string_view base64) {
  auto text = decode_base64(base64);
  if (!text) return fail("the update key is not a minisign public key");
  // The decoded text is a whole key file, whose second line is base64 again and is decoded there.
  return parse_minisign_key(*text);
}

Result<MinisignSignature> parse_minisign_signature(std::string_view file_text) {
  constexpr const char* kMalformed = "the update's signature is not a minisign signature";
  auto lines = lines_of(file_text);
  if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
    return fail(kMalformed);
  auto raw = decode_base64(lines[1]);
  // The 74 bytes are 2 + 8 + 64. The two accepted algorithms differ only in the case of the second
  // letter, so the comparison must keep case.
  if (!raw || raw->size() != 74) return fail(kMalformed);
  MinisignSignature signature;
  if (raw->compare(0, 2, "ED") == 0)
    signature.prehashed = true;
  else if (raw->compare(0, 2, "Ed") != 0)
    return fail(kMalformed);
  std::memcpy(signature.key_id.data(), raw->data() + 2, 8);
  std::memcpy(signature.signature.data(), raw->data() + 10, 64);
  // Kept byte for byte, since verify_minisign checks a signature over this text; trimming it could
  // make a valid signature fail.
  signature.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  auto global = decode_base64(lines[3]);
  if (!global || global->size() != 64) return fail(kMalformed);
  std::memcpy(signature.global_signature.data(), global->data(), 64);
  return signature;
}

Result<void> verify_minisign(const MinisignKey& key, const MinisignSignature& signature,
                             std::string_view data) {
  if (!sodium_ready()) return fail("the signature library cannot start");
  // Comparing the ids gives a clearer message for a wrong key. The id is not proof of anything;
  // that comes from the checks with public_key.
  if (signature.key_id != key.key_id)
    return fail("the update is signed with another key (" + minisign_key_id_text(signature.key_id) +
                ", expected " + minisign_key_id_text(key.key_id) + ")");
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  int verified = -1;
  if (signature.prehashed) {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    // crypto_generichash is BLAKE2b; at its maximum length of 64 bytes and without a key it yields
    // the digest that the prehashed form signs.
    crypto_generichash(digest.data(), digest.size(), bytes, data.size(), nullptr, 0);
    verified = crypto_sign_verify_detached(signature.signature.data(), digest.data(), digest.size(),
                                           key.public_key.data());
  } else {
    verified = crypto_sign_verify_detached(signature.signature.data(), bytes, data.size(),
                                           key.public_key.data());
  }
  if (verified != 0) return fail("the update's signature does not match the downloaded file");
  // The trusted comment is signed together with the signature itself.
  std::string global(signature.signature.begin(), signature.signature.end());
  // The signed text is the 64 raw signature bytes followed by the comment. This ties the comment
  // to this one signature, so a comment taken from another signature file fails.
  global += signature.trusted_comment;
  if (crypto_sign_verify_detached(signature.global_signature.data(),
                                  reinterpret_cast<const unsigned char*>(global.data()),
                                  global.size(), key.public_key.data()) != 0)
    return fail("the update's signature has a trusted comment that was not signed");
  return {};
}

}  // namespace vexo::shell
