/*
 * Looks up a socket's sender by id; an id not in the table gives nothing.
 */
#include "net/net.hpp"

namespace vexo {

std::optional<SocketSender> socket_sender(Net& net, std::uint32_t id) {
  std::lock_guard lock(net.sockets_mutex);
  auto found = net.sockets.find(id);
  if (found == net.sockets.end()) return std::nullopt;
  return found->second;
}

}  // namespace vexo
