#pragma once
// The TLS client configuration of every connection the application's own network code
// makes: the embedded public web root set (never the system store), TLS 1.2 and 1.3, no
// client certificate. http_tls_config adds ALPN "h2", "http/1.1"; the WebSocket connector
// sets "http/1.1" itself.
#include <openssl/ssl.h>

#include "net/net_config.hpp"
#include "result.hpp"

namespace vexo {

// Applies the configuration to a fresh client context (no ALPN).
Result<void> tls_client_config(SSL_CTX* ctx, const NetConfig& config);
// tls_client_config plus ALPN "h2", "http/1.1".
Result<void> http_tls_config(SSL_CTX* ctx, const NetConfig& config);

}  // namespace vexo
