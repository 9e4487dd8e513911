#pragma once
// Reading net_fetch's argument `request` with the JSON reader's texts.
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "result.hpp"

namespace vexo {

struct FetchRequest {
  std::string method;
  std::string url;
  std::map<std::string, std::string> headers;
  std::optional<std::string> body;
  std::optional<std::uint64_t> timeout_ms;
};

// The error is the reader's own message ("missing field `url`", "invalid type: ...");
// the caller wraps it in the command contract's text.
Result<FetchRequest> read_fetch_request(const nlohmann::json& value);

}  // namespace vexo
