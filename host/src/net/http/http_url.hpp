#pragma once
// URL helpers of the HTTP client: the shared http(s) check and the port a URL reaches.
#include <cstdint>
#include <string_view>

#include "net/http/parse_http_url.hpp"
#include "result.hpp"
#include "url/url.hpp"

namespace vexo::http_url {

inline Result<Url> check(std::string_view text) { return parse_http_url(text); }

// The port a connection to the URL goes to.
inline std::uint16_t port_of(const Url& url) {
  if (url.port) return *url.port;
  return url.scheme == "https" ? 443 : 80;
}

}  // namespace vexo::http_url
