/*
 * Makes a throwaway Ed25519 key with libsodium and writes minisign's text formats with it. The
 * constructor creates the key pair and a random key id, and the other methods only read them.
 * Public key and signatures are assembled as raw bytes, a two-letter tag and the key id first, and
 * then encoded by base64().
 */
#include "support/minisign_signer.hpp"

#include <sodium.h>

#include <cstdlib>

namespace vexo::testing {

std::string base64(std::string_view bytes) {
  // The macro's length includes the terminating NUL: 3 bytes need 4 characters and report 5, so
  // the last one is cut off below.
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // the terminating NUL
  return text;
}

MinisignSigner::MinisignSigner() {
  // Only a negative result is a failure; a second signer in the same process gets 1, for already
  // initialised.
  if (sodium_init() < 0) std::abort();
  crypto_sign_keypair(public_key_.data(), secret_key_.data());
  randombytes_buf(key_id_.data(), key_id_.size());
}

std::string MinisignSigner::public_key_file() const {
  // Tag, key id and key make 2 + 8 + 32 = 42 bytes, or 56 base64 characters.
  std::string raw = "Ed";
  raw.append(reinterpret_cast<const char*>(key_id_.data()), key_id_.size());
  raw.append(reinterpret_cast<const char*>(public_key_.data()), public_key_.size());
  return "untrusted comment: minisign public key for a test\n" + base64(raw) + "\n";
}

// Encodes the whole file again, comment line included, so the key inside is base64 twice over.
std::string MinisignSigner::public_key_base64() const { return base64(public_key_file()); }

std::string MinisignSigner::sign(std::string_view data, bool prehashed,
                                 std::string_view trusted_comment) const {
  std::array<unsigned char, crypto_sign_BYTES> signature{};
  if (prehashed) {
    // The prehashed form signs the 64-byte BLAKE2b digest in place of the data itself.
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(),
                       reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr,
                       0);
    crypto_sign_detached(signature.data(), nullptr, digest.data(), digest.size(),
                         secret_key_.data());
  } else {
    crypto_sign_detached(signature.data(), nullptr,
                         reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                         secret_key_.data());
  }
  std::string line = prehashed ? "ED" : "Ed";
  line.append(reinterpret_cast<const char*>(key_id_.data()), key_id_.size());
  line.append(reinterpret_cast<const char*>(signature.data()), signature.size());
  // The second signature covers the first one's 64 bytes followed by the trusted comment, without
  // tag, key id or the "trusted comment: " label. The text signed here must be exactly the text
  // written below.
  std::string global(reinterpret_cast<const char*>(signature.data()), signature.size());
  global += trusted_comment;
  std::array<unsigned char, crypto_sign_BYTES> global_signature{};
  crypto_sign_detached(global_signature.data(), nullptr,
                       reinterpret_cast<const unsigned char*>(global.data()), global.size(),
                       secret_key_.data());
  return "untrusted comment: signature from a test key\n" + base64(line) +
         "\ntrusted comment: " + std::string(trusted_comment) + "\n" +
         base64(std::string_view(reinterpret_cast<const char*>(global_signature.data()),
                                 global_signature.size())) +
         "\n";
}

}  // namespace vexo::testing
