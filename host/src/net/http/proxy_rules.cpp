/*
 * Turns proxy variables into rules once, then answers per request from those rules alone. Building
 * trims values, fills gaps from the general proxy and normalizes the exception list. A lookup
 * normalizes the host the same way, so both sides compare as lower-case text without outer dots,
 * and an exception overrides any proxy.
 */
#include "net/http/proxy_rules.hpp"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/network_v4.hpp>
#include <boost/asio/ip/network_v6.hpp>
#include <cstdlib>

namespace vexo {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A blank value counts as unset, so the upper-case name is still tried after an empty lower-case
// one.
std::string first_set(const ProxyRules::Getenv& getenv, const char* lower_name,
                      const char* upper_name) {
  for (const char* name : {lower_name, upper_name})
    if (auto value = getenv(name); value && !trim(*value).empty()) return std::string(trim(*value));
  return {};
}

std::string_view unbracket(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    return host.substr(1, host.size() - 2);
  return host;
}

// An entry is a domain (matching itself and its subdomains), an IP address or a CIDR
// network.
bool matches(std::string_view entry, std::string_view host) {
  // An IP host is compared as an address, so different spellings of one IPv6 address match, and it
  // never falls through to the domain suffix test.
  boost::system::error_code ec;
  auto address = boost::asio::ip::make_address(std::string(unbracket(host)), ec);
  if (!ec) {
    std::string text(unbracket(entry));
    if (auto ip = boost::asio::ip::make_address(text, ec); !ec) return ip == address;
    if (address.is_v4()) {
      auto net = boost::asio::ip::make_network_v4(text, ec);
      if (!ec) {
        auto host_net = boost::asio::ip::network_v4(address.to_v4(), net.prefix_length());
        return host_net.network() == net.network();
      }
    } else {
      auto net = boost::asio::ip::make_network_v6(text, ec);
      if (!ec) {
        auto host_net = boost::asio::ip::network_v6(address.to_v6(), net.prefix_length());
        return host_net.network() == net.network();
      }
    }
    return false;
  }
  if (host == entry) return true;
  // The dot before the suffix is required: example.com matches a.example.com but not
  // notexample.com.
  return host.size() > entry.size() && host.ends_with(entry) &&
         host[host.size() - entry.size() - 1] == '.';
}

}  // namespace

ProxyRules ProxyRules::from(const Getenv& getenv) {
  ProxyRules rules;
  std::string all = first_set(getenv, "all_proxy", "ALL_PROXY");
  rules.http = first_set(getenv, "http_proxy", "HTTP_PROXY");
  // The general proxy fills in only where the scheme has none of its own.
  if (rules.http.empty()) rules.http = all;
  rules.https = first_set(getenv, "https_proxy", "HTTPS_PROXY");
  if (rules.https.empty()) rules.https = all;
  std::string list = first_set(getenv, "no_proxy", "NO_PROXY");
  // A view into the list above, which must outlive the loop.
  std::string_view rest = list;
  while (!rest.empty()) {
    auto comma = rest.find(',');
    std::string_view item = trim(rest.substr(0, comma));
    // Without the npos case, npos + 1 would wrap to 0 and the last item would be read forever.
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    if (item == "*") rules.no_proxy_all = true;
    while (!item.empty() && item.front() == '.') item.remove_prefix(1);
    while (!item.empty() && item.back() == '.') item.remove_suffix(1);
    if (!item.empty() && item != "*") rules.no_proxy.push_back(lower(item));
  }
  return rules;
}

ProxyRules ProxyRules::from_environment() {
  return from([](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    // Building a string from a null pointer is undefined, so an unset variable is caught first.
    if (!value) return std::nullopt;
    return std::string(value);
  });
}

std::string ProxyRules::proxy_for(std::string_view scheme, std::string_view host) const {
  const std::string& proxy = scheme == "https" ? https : http;
  if (proxy.empty() || no_proxy_all) return {};
  // A fully qualified host such as example.com. has to match the entry example.com.
  std::string name = lower(host);
  while (!name.empty() && name.back() == '.') name.pop_back();
  for (const auto& entry : no_proxy)
    if (matches(entry, name)) return {};
  return proxy;
}

}  // namespace vexo
