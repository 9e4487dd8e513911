#pragma once
// The process-wide network state every network command borrows.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "net/ws/socket_command.hpp"
#include "result.hpp"

namespace vexo {

class HttpClient;  // net/http/http_client.hpp
struct DohState;   // net/doh/doh_state.hpp
struct NetConfig;  // net/net_config.hpp

struct Net {
  std::shared_ptr<DohState> dns;
  std::shared_ptr<HttpClient> client;
  // What Net was built from; connections that make their own TLS context (wss) read it.
  std::shared_ptr<const NetConfig> config;

  std::mutex sockets_mutex;  // held for one lookup, insertion or removal, never across a wait
  std::unordered_map<std::uint32_t, SocketSender> sockets;

  std::atomic<std::uint32_t> next_socket_id{0};

  // Builds the three HTTP clients and the DNS state; the first client that fails to
  // build ends construction with the client library's text.
  static Result<std::unique_ptr<Net>> create(const NetConfig& config);
};

// A copy of the socket's sender, taken with Net.sockets locked for the lookup only.
std::optional<SocketSender> socket_sender(Net& net, std::uint32_t id);

}  // namespace vexo
