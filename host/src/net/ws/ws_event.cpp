/*
 * Turns a socket event into JSON text and sends it on the page's channel. The fixed parts are
 * written as literals, and only the event's text goes through the escaping, so the literals must
 * be valid JSON as they stand. No state is kept between calls, and the borrowed text has to stay
 * valid only until the string is built.
 */
#include "net/ws/ws_event.hpp"

namespace vexo {

namespace {

// Standard JSON string escaping: the quote, the backslash and control characters; every
// other byte (UTF-8 included) is copied as it is.
void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  // Start of the run not copied yet. For a"b the quote at index 1 flushes a and moves this to 2;
  // the append after the loop writes b.
  std::size_t plain_from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Unsigned, since a negative char from a UTF-8 byte would pass for a control character below.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text, plain_from, i - plain_from);
    plain_from = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
  }
  out.append(text, plain_from, text.size() - plain_from);
  out.push_back('"');
}

}  // namespace

std::string ws_event_json(const WsEvent& event) {
  std::string out;
  out.reserve(128 + event.text.size());
  switch (event.type) {
    case WsEvent::Type::open:
      out += R"({"type":"open"})";
      break;
    case WsEvent::Type::message:
      out += R"({"type":"message","data":)";
      append_json_string(out, event.text);
      out.push_back('}');
      break;
    case WsEvent::Type::closed:
      out += R"({"type":"closed","code":)";
      out += std::to_string(event.code);
      out += R"(,"reason":)";
      append_json_string(out, event.text);
      out.push_back('}');
      break;
    case WsEvent::Type::error:
      out += R"({"type":"error","message":)";
      append_json_string(out, event.text);
      out.push_back('}');
      break;
  }
  return out;
}

bool send_ws_event(EventChannel& channel, const WsEvent& event) {
  return channel.send(ws_event_json(event));
}

}  // namespace vexo
