#pragma once
// What net_upload sends, read from either form of its call: the raw bytes with their
// x-vexo-* headers, or the JSON object JsonUpload with base64 data.
//
// A presigned URL may be signed over headers besides the content type; a store refuses the
// upload without them. The raw form carries each as `x-vexo-header-<name>`, sent as `<name>`.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "command/command_call.hpp"
#include "result.hpp"

namespace vexo {

struct UploadPlan {
  std::string url;  // not checked yet
  std::string method = "PUT";
  std::optional<std::string> content_type;
  // Sent as given, after the content type.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string bytes;
};

// The raw form's bytes are moved out of the call, not copied.
Result<UploadPlan> read_upload_plan(CommandArgs& args);

}  // namespace vexo
