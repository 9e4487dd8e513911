#pragma once
// The TLS client configuration of one wss connection: the application's own (embedded
// roots, no client certificate) with exactly one ALPN protocol, "http/1.1".
#include <boost/asio/ssl/context.hpp>
#include <memory>

#include "net/net_config.hpp"
#include "result.hpp"

namespace vexo {

// A fresh context for every connection; the stream keeps it alive through the reference.
Result<std::shared_ptr<boost::asio::ssl::context>> ws_tls_connector(const NetConfig& config);

}  // namespace vexo
