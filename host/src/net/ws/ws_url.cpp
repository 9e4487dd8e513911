#include "net/ws/ws_url.hpp"

namespace vexo {

Result<WsTarget> parse_ws_url(std::string_view text) {
  auto parsed = parse_url(text);
  if (!parsed) return fail(parsed.error());
  const Url& url = *parsed;
  if (url.scheme != "ws" && url.scheme != "wss") return fail("unsupported scheme " + url.scheme);
  if (!url.host || url.host->empty()) return fail("missing host");

  WsTarget out;
  out.tls = url.scheme == "wss";
  out.host = *url.host;
  out.host_kind = url.host_kind;
  out.port = url.port ? *url.port : (out.tls ? 443 : 80);
  out.host_header = *url.host;
  if (url.port) out.host_header += ":" + std::to_string(*url.port);
  // The request goes to the parsed URL, so a scheme the page wrote in capitals, or a host
  // that needed normalising, reaches the same server the resolver was asked about.
  out.target = url.pathname();
  if (out.target.empty()) out.target = "/";
  if (url.query) out.target += "?" + *url.query;
  return out;
}

}  // namespace vexo
