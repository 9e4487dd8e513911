#pragma once
// What the page's commands hand to a socket's writer task, and the channel they go through.
#include <memory>
#include <string>
#include <utility>

#include "result.hpp"
#include "runtime/doorbell.hpp"
#include "runtime/unbounded_channel.hpp"

namespace vexo {

struct SocketCommand {
  enum class Kind { Send, Close };
  Kind kind = Kind::Send;
  std::string text;  // Send only

  static SocketCommand send(std::string text) { return {Kind::Send, std::move(text)}; }
  static SocketCommand close() { return {Kind::Close, {}}; }
};

using SocketSender = ChannelSender<SocketCommand>;
using SocketReceiver = ChannelReceiver<SocketCommand>;

// The writer's end of a socket's channel: the receiver, and the doorbell its senders ring
// when they queue onto an empty channel, or when the last of them goes.
struct SocketCommands {
  SocketReceiver receiver;
  std::shared_ptr<Doorbell> doorbell;
};

struct SocketChannel {
  SocketSender sender;
  SocketCommands commands;
};

// Fails with the doorbell's text when no wake-up can be had.
inline Result<SocketChannel> make_socket_channel() {
  auto doorbell = Doorbell::create();
  if (!doorbell) return Error{doorbell.error()};
  auto bell = std::move(doorbell).value();
  auto [sender, receiver] = make_unbounded_channel<SocketCommand>([bell] { bell->ring(); });
  return SocketChannel{std::move(sender), SocketCommands{std::move(receiver), std::move(bell)}};
}

}  // namespace vexo
