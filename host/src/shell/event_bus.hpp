#pragma once
// Shell events for the current page (`plugin:event|listen` / `unlisten` / `emit`, and the
// host's own events such as "deep-link://new-url"). Main thread only. Listeners live in page
// channels, so those of a reloaded page fall silent and are dropped on the next emit.
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "command/command_call.hpp"

namespace vexo::shell {

class EventBus {
 public:
  std::uint32_t listen(std::string event, std::shared_ptr<EventChannel> handler);
  void unlisten(const std::string& event, std::uint32_t id);
  // Each live listener of the event receives {"event", "id", "payload"}.
  void emit(const std::string& event, const nlohmann::json& payload);
  void clear() { listeners_.clear(); }
  std::size_t size() const { return listeners_.size(); }

 private:
  struct Listener {
    std::string event;
    std::uint32_t id;
    std::shared_ptr<EventChannel> handler;
  };
  std::vector<Listener> listeners_;
  std::uint32_t next_id_ = 1;
};

// Shell event names: letters, digits and "-", "/", ":", "_".
bool valid_event_name(const std::string& name);

}  // namespace vexo::shell
