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

using ResolvedAddresses = std::vector<boost::asio::ip::address>;
using ResolveDone = std::function<void(Result<ResolvedAddresses>)>;

// Asynchronous; `done` runs exactly once, on a runtime worker thread.
void resolve_host(const std::shared_ptr<DohState>& state, const std::string& host,
                  ResolveDone done);

}  // namespace vexo
