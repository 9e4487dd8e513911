#pragma once
// What the page's commands hand to a socket's writer task.
#include <string>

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

}  // namespace vexo
