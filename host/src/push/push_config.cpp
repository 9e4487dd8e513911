#include "push/push_config.hpp"

#include <array>

#include "command/args.hpp"

namespace vexo {

Result<PushConfig> read_push_config(const nlohmann::json& value) {
  if (!value.is_object())
    return fail("invalid type: " + args::describe_value(value) + ", expected struct PushConfig");

  PushConfig config;
  const std::array<std::pair<const char*, std::string*>, 4> fields{{
      {"projectId", &config.project_id},
      {"applicationId", &config.application_id},
      {"apiKey", &config.api_key},
      {"senderId", &config.sender_id},
  }};
  // A field of the wrong type is reported before a missing one, as a reader that walks
  // the object first and checks completeness at its end would.
  for (const auto& [key, target] : fields) {
    auto found = value.find(key);
    if (found != value.end() && !found->is_string())
      return fail("invalid type: " + args::describe_value(*found) + ", expected a string");
  }
  for (const auto& [key, target] : fields) {
    auto found = value.find(key);
    if (found == value.end()) return fail(std::string("missing field `") + key + "`");
    *target = found->get<std::string>();
  }
  return config;
}

}  // namespace vexo
