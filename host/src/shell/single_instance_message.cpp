/*
 * Turns a launch message into one line of JSON and back, refusing input that is too large, too
 * deeply nested or of the wrong shape.
 */
#include "shell/single_instance_message.hpp"

#include <nlohmann/json.hpp>

#include "command/bounded_json.hpp"

namespace vexo::shell {

namespace {
// A message is an object holding a list; members it does not use may nest a little.
constexpr std::size_t kMaxLaunchMessageDepth = 16;
}  // namespace

std::string encode_launch_message(const LaunchMessage& message) {
  nlohmann::json json = {{"cwd", message.cwd}, {"args", message.args}};
  // Linux arguments need not be UTF-8; replace substitutes invalid bytes where dump would
  // otherwise throw. Newlines inside strings are escaped, so the one added here is the only one
  // and marks the end.
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::optional<LaunchMessage> decode_launch_message(std::string_view line) {
  if (line.size() > kMaxLaunchMessage) return std::nullopt;
  if (line.ends_with('\n')) line.remove_suffix(1);
  auto read = read_bounded_json(line, kMaxLaunchMessageDepth);
  if (read.refusal || !read.value.is_object()) return std::nullopt;
  const nlohmann::json& json = read.value;
  auto cwd = json.find("cwd");
  auto args = json.find("args");
  if (cwd == json.end() || !cwd->is_string() || args == json.end() || !args->is_array())
    return std::nullopt;
  LaunchMessage message;
  message.cwd = cwd->get<std::string>();
  for (const auto& arg : *args) {
    // A single element that is not text refuses the whole message, so the handler does not get a
    // shortened list.
    if (!arg.is_string()) return std::nullopt;
    message.args.push_back(arg.get<std::string>());
  }
  return message;
}

}  // namespace vexo::shell
