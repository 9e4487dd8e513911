#pragma once
// What net_upload sends, read from either form of its call: the raw bytes with their
// x-vexo-* headers, or the JSON object JsonUpload with base64 data.
#include <optional>
#include <string>

#include "command/command_call.hpp"
#include "result.hpp"

namespace vexo {

struct UploadPlan {
  std::string url;  // not checked yet
  std::string method = "PUT";
  std::optional<std::string> content_type;
  std::string bytes;
};

// The raw form's bytes are moved out of the call, not copied.
Result<UploadPlan> read_upload_plan(CommandArgs& args);

}  // namespace vexo
