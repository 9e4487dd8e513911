#pragma once
// The server's push configuration as push_token receives it.
#include <nlohmann/json.hpp>
#include <string>

#include "result.hpp"

namespace vexo {

struct PushConfig {
  std::string project_id;
  std::string application_id;
  std::string api_key;
  std::string sender_id;
};

// Reads the four string fields (other keys are ignored). The error is the reason part of
// the argument-error text: "missing field `<field>`" or the JSON reader's type message.
Result<PushConfig> read_push_config(const nlohmann::json& value);

}  // namespace vexo
