#pragma once
// What a native socket reports to the page, as compact JSON whose first member is "type":
//   {"type":"open"}
//   {"type":"message","data":"..."}
//   {"type":"closed","code":1000,"reason":"..."}
//   {"type":"error","message":"..."}
#include <cstdint>
#include <string>
#include <string_view>

#include "command/command_call.hpp"

namespace vexo {

struct WsEvent {
  enum class Type { open, message, closed, error };
  Type type = Type::open;
  std::string_view text;  // data, reason or message; borrowed for the serialisation only
  std::uint16_t code = 0;

  static WsEvent open() { return {Type::open, {}, 0}; }
  static WsEvent message(std::string_view data) { return {Type::message, data, 0}; }
  static WsEvent closed(std::uint16_t code, std::string_view reason) {
    return {Type::closed, reason, code};
  }
  static WsEvent error(std::string_view message) { return {Type::error, message, 0}; }
};

std::string ws_event_json(const WsEvent& event);

// One delivery on the page's channel; false when the page is gone.
bool send_ws_event(EventChannel& channel, const WsEvent& event);

}  // namespace vexo
