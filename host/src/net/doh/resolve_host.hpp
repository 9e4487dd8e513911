#pragma once
// The application's name resolver: every host that Net.client or the WebSocket
// connector reaches goes through here, and curl or Asio may use only the addresses it
// answers.
#include <boost/asio/ip/address.hpp>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "result.hpp"

namespace vexo {

struct DohState;
enum class DnsSource;

using ResolvedAddresses = std::vector<boost::asio::ip::address>;
using ResolveDone = std::function<void(Result<ResolvedAddresses>)>;

struct DnsResolution {
  ResolvedAddresses addresses;  // never empty
  DnsSource source;
};
using ResolutionDone = std::function<void(Result<DnsResolution>)>;

// Asynchronous; `done` runs exactly once, on a runtime worker thread. The error texts are
// the system resolver's; a DNS-over-HTTPS failure falls back to it and never shows.
void resolve_host_with_source(const std::shared_ptr<DohState>& state, const std::string& host,
                              ResolutionDone done);

// The same, for callers that need only the addresses.
void resolve_host(const std::shared_ptr<DohState>& state, const std::string& host,
                  ResolveDone done);

}  // namespace vexo
