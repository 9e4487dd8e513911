#pragma once
// One command call of the page as the shell hands it over, independent of the window
// shell so that every command can be driven from tests without a window.
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "command/responder.hpp"

namespace vexo {

// A raw byte body and the call's request headers (names lower-case), the form only
// net_upload is built for.
struct RawBody {
  std::string bytes;
  std::vector<std::pair<std::string, std::string>> headers;

  const std::string* header(std::string_view lower_name) const {
    for (const auto& [name, value] : headers)
      if (name == lower_name) return &value;
    return nullptr;
  }
};

using CommandArgs = std::variant<nlohmann::json, RawBody>;

// A per-call event channel of the page (for example ws_connect's onEvent). Messages are
// delivered to the page in the order sent. send() answers false once the page that
// created the channel has gone (reloaded or closed): nobody will ever read it again.
class EventChannel {
 public:
  virtual ~EventChannel() = default;
  virtual bool send(std::string message) = 0;
  virtual bool alive() const = 0;
};

// Turns the JSON value that stands for a channel in the arguments into the channel, or
// nothing when the value does not name one of the calling page's channels.
using ChannelResolver = std::function<std::shared_ptr<EventChannel>(const nlohmann::json&)>;

struct CommandCall {
  std::string name;
  CommandArgs args;
  Responder responder;
  ChannelResolver channels;
};

}  // namespace vexo
