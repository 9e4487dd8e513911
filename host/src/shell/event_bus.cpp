#include "shell/event_bus.hpp"

#include <algorithm>
#include <cctype>

#include "fault/contain.hpp"

namespace vexo::shell {

std::uint32_t EventBus::listen(std::string event, std::shared_ptr<EventChannel> handler) {
  std::uint32_t id = next_id_++;
  listeners_.push_back({std::move(event), id, std::move(handler)});
  return id;
}

void EventBus::unlisten(const std::string& event, std::uint32_t id) {
  std::erase_if(listeners_, [&](const Listener& l) { return l.id == id && l.event == event; });
}

void EventBus::emit(const std::string& event, const nlohmann::json& payload) {
  std::erase_if(listeners_, [](const Listener& l) { return !l.handler->alive(); });
  // Copied first: a handler's channel may be reached again before this loop ends.
  auto targets = listeners_;
  for (const auto& listener : targets) {
    if (listener.event != event) continue;
    // One listener that cannot be reached does not keep the event from the others.
    (void)contain("the event " + event, [&] {
      nlohmann::json message = {{"event", event}, {"id", listener.id}, {"payload", payload}};
      listener.handler->send(
          message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    });
  }
}

bool valid_event_name(const std::string& name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_';
  });
}

}  // namespace vexo::shell
