#pragma once
// Reading the JSON form of net_upload, with the JSON reader's texts: an object keyed by
// field name (other keys ignored), or an array of the four fields in order.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "result.hpp"

namespace vexo {

struct JsonUpload {
  std::string url;
  std::optional<std::string> method;
  std::optional<std::string> content_type;
  std::string data;  // still base64
};

Result<JsonUpload> read_json_upload(const nlohmann::json& value);

}  // namespace vexo
