#pragma once
// Proxy choice from the environment, read once when a client is built: http_proxy /
// HTTP_PROXY for http URLs, https_proxy / HTTPS_PROXY for https ones, all_proxy /
// ALL_PROXY for both, and no_proxy / NO_PROXY exceptions (the lower-case form first).
// The client decides per request and tells curl, so curl never reads the environment
// behind the resolver's back.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo {

struct ProxyRules {
  std::string http;                   // proxy URL for http targets, empty: none
  std::string https;                  // proxy URL for https targets, empty: none
  std::vector<std::string> no_proxy;  // lower-case entries, leading dots removed
  bool no_proxy_all = false;          // "*"

  using Getenv = std::function<std::optional<std::string>(const char*)>;
  static ProxyRules from_environment();
  static ProxyRules from(const Getenv& getenv);

  // The proxy URL for a target (scheme "http" or "https", host as in the URL: IPv6
  // literals in brackets), or empty when the target is reached directly.
  std::string proxy_for(std::string_view scheme, std::string_view host) const;
};

}  // namespace vexo
