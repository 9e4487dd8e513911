#include "net/net_config.hpp"

namespace vexo {

NetConfig NetConfig::product() {
  NetConfig config;
  // Google Public DNS's JSON API at its two well-known anycast addresses.
  config.doh_host = "dns.google";
  config.doh_addresses = {"8.8.8.8", "8.8.4.4"};
  config.doh_port = 443;
  config.doh_url = "https://dns.google/resolve";
  return config;
}

}  // namespace vexo
