/*
 * Builds an OpenSSL client context, applying the configuration first and the ALPN list second, and
 * returns the first failure instead of a half-configured context.
 */
#include "net/ws/ws_tls_connector.hpp"

#include <openssl/ssl.h>

#include "net/tls/tls_config.hpp"

namespace vexo {

Result<std::shared_ptr<boost::asio::ssl::context>> ws_tls_connector(const NetConfig& config) {
  auto context = std::make_shared<boost::asio::ssl::context>(boost::asio::ssl::context::tls_client);
  auto applied = tls_client_config(context->native_handle(), config);
  if (!applied) return fail(applied.error());
  // ALPN wire format: a length byte, then the name's 8 characters, without a terminating zero.
  static constexpr unsigned char kAlpn[] = {8, 'h', 't', 't', 'p', '/', '1', '.', '1'};
  // Unusually for OpenSSL, 0 means success here.
  if (SSL_CTX_set_alpn_protos(context->native_handle(), kAlpn, sizeof kAlpn) != 0)
    return fail("failed to set the ALPN protocols");
  return context;
}

}  // namespace vexo
