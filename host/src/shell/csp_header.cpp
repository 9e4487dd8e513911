/*
 * Joins the policy's directives into one header line in the order given, and turns a script's
 * bytes into a hash source that such a line can carry.
 */
#include "shell/csp_header.hpp"

#include <openssl/evp.h>
#include <openssl/sha.h>

namespace vexo::shell {

std::string csp_header(const std::vector<config::CspDirective>& policy,
                       std::span<const std::string_view> injected_hashes,
                       std::span<const std::string> launch_hashes,
                       std::span<const std::string_view> document_hashes) {
  std::string header;
  for (const auto& directive : policy) {
    if (!header.empty()) header += "; ";
    header += directive.name;
    for (const auto& source : directive.sources) header += " " + source;
    // The hashes follow the directive's own sources; a policy without script-src carries none of
    // them.
    if (directive.name == "script-src") {
      for (auto hash : injected_hashes) header += " " + std::string(hash);
      for (const auto& hash : launch_hashes) header += " " + hash;
      for (auto hash : document_hashes) header += " " + std::string(hash);
    }
  }
  return header;
}

std::string sha256_source(std::string_view script) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(script.data()), script.size(), digest);
  // Base64 writes 4 characters per started group of 3 bytes: 32 digest bytes make 4 * 11 = 44,
  // plus the terminating NUL, which the returned length leaves out.
  unsigned char encoded[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
  int length = EVP_EncodeBlock(encoded, digest, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<char*>(encoded), length) + "'";
}

}  // namespace vexo::shell
