// ws_send and ws_close: the page's writes to an open socket, answered inside the
// dispatcher. They only queue on the socket's unbounded channel, so the main thread never
// waits, and texts reach the writer in the order the page sent them.
#include <utility>

#include "command/args.hpp"
#include "command/command_bodies.hpp"
#include "net/net.hpp"

namespace vexo::commands {

namespace {
constexpr const char* kSocketClosed = "socket is closed";
}

void ws_send(Net& net, CommandCall& call) {
  auto id = args::u32(call, "id");
  if (!id) return call.responder.reject(id.error());
  auto data = args::string(call, "data");
  if (!data) return call.responder.reject(data.error());

  bool queued = false;
  {
    auto sender = socket_sender(net, *id);
    // send() fails once the writer task has ended and dropped its receiver.
    if (sender) queued = sender->send(SocketCommand::send(std::move(data).value()));
  }  // the copy of the sender is released before the answer
  if (!queued) return call.responder.reject(kSocketClosed);
  call.responder.resolve(nullptr);
}

void ws_close(Net& net, CommandCall& call) {
  auto id = args::u32(call, "id");
  if (!id) return call.responder.reject(id.error());

  if (auto sender = socket_sender(net, *id)) {
    (void)sender->send(SocketCommand::close());  // a writer that has ended needs no close
  }
  SocketSender removed;
  {
    std::lock_guard lock(net.sockets_mutex);
    auto found = net.sockets.find(*id);
    if (found != net.sockets.end()) {
      removed = std::move(found->second);
      net.sockets.erase(found);
    }
  }
  // Dropping the stored sender outside the lock closes the channel once the writer has
  // taken the close request.
  { auto drop = std::move(removed); }
  call.responder.resolve(nullptr);
}

}  // namespace vexo::commands
