#include "shell/single_instance_message.hpp"

#include <nlohmann/json.hpp>

namespace vexo::shell {

std::string encode_launch_message(const LaunchMessage& message) {
  nlohmann::json json = {{"cwd", message.cwd}, {"args", message.args}};
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::optional<LaunchMessage> decode_launch_message(std::string_view line) {
  if (line.size() > kMaxLaunchMessage) return std::nullopt;
  if (line.ends_with('\n')) line.remove_suffix(1);
  auto json = nlohmann::json::parse(line, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  auto cwd = json.find("cwd");
  auto args = json.find("args");
  if (cwd == json.end() || !cwd->is_string() || args == json.end() || !args->is_array())
    return std::nullopt;
  LaunchMessage message;
  message.cwd = cwd->get<std::string>();
  for (const auto& arg : *args) {
    if (!arg.is_string()) return std::nullopt;
    message.args.push_back(arg.get<std::string>());
  }
  return message;
}

}  // namespace vexo::shell
