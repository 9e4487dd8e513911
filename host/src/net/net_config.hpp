#pragma once
// What Net is built from. The product uses product(); tests build their own to add a
// test trust root and to pin the DNS-over-HTTPS endpoint to a loopback server.
#include <cstdint>
#include <string>
#include <vector>

namespace vexo {

struct NetConfig {
  // The public resolver's DNS-over-HTTPS JSON endpoint, reached only at its fixed addresses.
  std::string doh_host;
  std::vector<std::string> doh_addresses;
  std::uint16_t doh_port = 443;
  std::string doh_url;  // the JSON API, on doh_host

  // PEM certificates trusted in addition to the embedded root set (tests only).
  std::vector<std::string> extra_root_pems;

  static NetConfig product();
};

}  // namespace vexo
