/*
 * Checks which proxy is chosen for a target, using made-up environments instead of the real one.
 * Each case's map is wrapped in a lookup function by rules() and handed to ProxyRules::from, and
 * the answer of proxy_for is compared with the expected URL. The cases share no state, so one can
 * be added or moved freely.
 */
#include "net/http/proxy_rules.hpp"

#include <gtest/gtest.h>

#include <map>

namespace vexo {
namespace {

ProxyRules rules(std::map<std::string, std::string> env) {
  // The lambda holds its own copy of the map, so it stays valid after rules() returns. An absent
  // name gives nullopt, while a name set to a blank value is passed on as it is, which lets the
  // table test both situations.
  return ProxyRules::from([env](const char* name) -> std::optional<std::string> {
    auto found = env.find(name);
    if (found == env.end()) return std::nullopt;
    return found->second;
  });
}

TEST(ProxyRules, ChoosesTheProxyForTheTargetsScheme) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    // An empty proxy stands for a direct connection.
    std::string scheme, host, proxy;
  };
  const Case cases[] = {
      {"nothing set", {}, "https", "example.com", ""},
      {"http only for http", {{"http_proxy", "http://p:1"}}, "https", "example.com", ""},
      {"upper-case http", {{"HTTP_PROXY", "http://p:1"}}, "http", "example.com", "http://p:1"},
      {"lower-case wins",
       {{"https_proxy", "http://lo:1"}, {"HTTPS_PROXY", "http://up:1"}},
       "https",
       "example.com",
       "http://lo:1"},
      {"all_proxy as fallback",
       {{"ALL_PROXY", "socks5h://s:1"}},
       "https",
       "example.com",
       "socks5h://s:1"},
      {"scheme proxy before all",
       {{"all_proxy", "http://all:1"}, {"http_proxy", "http://h:1"}},
       "http",
       "example.com",
       "http://h:1"},
      {"empty value is unset", {{"https_proxy", " "}}, "https", "example.com", ""},
      {"no_proxy domain",
       {{"https_proxy", "http://p:1"}, {"no_proxy", "example.com"}},
       "https",
       "api.example.com",
       ""},
      {"no_proxy leading dot",
       {{"https_proxy", "http://p:1"}, {"NO_PROXY", ".example.com"}},
       "https",
       "example.com",
       ""},
      {"no_proxy is not a substring match",
       {{"https_proxy", "http://p:1"}, {"no_proxy", "example.com"}},
       "https",
       "badexample.com",
       "http://p:1"},
      {"no_proxy star", {{"http_proxy", "http://p:1"}, {"no_proxy", "*"}}, "http", "a.b", ""},
      {"no_proxy list and case",
       {{"http_proxy", "http://p:1"}, {"no_proxy", "other.org, Example.COM"}},
       "http",
       "EXAMPLE.com",
       ""},
      {"no_proxy IP",
       {{"http_proxy", "http://p:1"}, {"no_proxy", "127.0.0.1"}},
       "http",
       "127.0.0.1",
       ""},
      {"no_proxy CIDR",
       {{"http_proxy", "http://p:1"}, {"no_proxy", "10.0.0.0/8"}},
       "http",
       "10.1.2.3",
       ""},
      {"no_proxy CIDR miss",
       {{"http_proxy", "http://p:1"}, {"no_proxy", "10.0.0.0/8"}},
       "http",
       "11.1.2.3",
       "http://p:1"},
      {"no_proxy IPv6", {{"http_proxy", "http://p:1"}, {"no_proxy", "::1"}}, "http", "[::1]", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rules(c.env).proxy_for(c.scheme, c.host), c.proxy);
  }
}

}  // namespace
}  // namespace vexo
