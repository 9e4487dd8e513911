/*
 * Sets up OpenSSL and then curl under a once-flag, keeping any failure text in a static so that
 * later calls return the same error rather than trying again.
 */
#include "net/tls/init_tls.hpp"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <mutex>
#include <string>

namespace vexo {

Result<void> init_tls() {
  static std::once_flag once;
  static std::string failure;
  std::call_once(once, [] {
    // Loads OpenSSL's default provider for the whole process.
    if (OPENSSL_init_ssl(0, nullptr) != 1) {
      failure = "the TLS library could not be initialised";
      return;
    }
    if (CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK)
      failure = curl_easy_strerror(code);
  });
  if (!failure.empty()) return fail(failure);
  return {};
}

}  // namespace vexo
