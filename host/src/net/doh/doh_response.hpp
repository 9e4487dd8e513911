#pragma once
// The JSON answer of a DNS-over-HTTPS endpoint (media type application/dns-json).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"

namespace vexo {

struct DohAnswer {
  std::uint16_t type = 0;  // 1 A, 28 AAAA, 5 CNAME, ...
  std::uint64_t ttl = 0;   // seconds
  std::string data;
};

struct DohResponse {
  std::uint32_t status = 0;  // the DNS response code
  std::vector<DohAnswer> answers;
};

// Strict where it matters (required members, types, no member twice, Answer an array
// when present) and blind to every other member. The error is the JSON reader's message.
Result<DohResponse> read_doh_response(std::string_view body);

}  // namespace vexo
