#pragma once
// What the connector needs of a page's ws:/wss: URL.
#include <cstdint>
#include <string>
#include <string_view>

#include "result.hpp"
#include "url/url.hpp"

namespace vexo {

struct WsTarget {
  bool tls = false;
  std::string host;  // serialised: an IPv6 literal keeps its brackets
  HostKind host_kind = HostKind::domain;
  std::uint16_t port = 0;   // explicit, else 80 for ws and 443 for wss
  std::string host_header;  // the authority without user information
  std::string target;       // path and query
};

// Parses text by the WHATWG URL rules and accepts only the schemes ws and wss (after the
// parser's lower-casing). Fails with the parser's own text, or "unsupported scheme <s>".
Result<WsTarget> parse_ws_url(std::string_view text);

}  // namespace vexo
