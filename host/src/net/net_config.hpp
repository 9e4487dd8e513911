#pragma once
// What Net is built from. The product uses product(); tests build their own to add a
// test trust root and to pin the DNS-over-HTTPS endpoint to a loopback server.
#include <chrono>
#include <cstddef>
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
  // The whole-request time-out of both DNS-over-HTTPS clients.
  std::chrono::milliseconds doh_timeout{4000};

  // The largest body net_download holds in memory; a larger answer is refused rather
  // than allowed to exhaust memory (attachments are at most 100 MiB).
  std::size_t download_max_bytes = std::size_t(1) << 30;

  // PEM certificates trusted in addition to the embedded root set (tests only).
  std::vector<std::string> extra_root_pems;

  static NetConfig product();
};

}  // namespace vexo
