#pragma once
// What a later launch hands to the running instance: its working directory and arguments,
// one JSON line. Bounded, so a peer cannot make the listener hold unbounded input.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::shell {

inline constexpr std::size_t kMaxLaunchMessage = 256 * 1024;

struct LaunchMessage {
  std::string cwd;
  std::vector<std::string> args;
};

std::string encode_launch_message(const LaunchMessage& message);
// Nothing for anything that is not exactly one well-formed message.
std::optional<LaunchMessage> decode_launch_message(std::string_view line);

}  // namespace vexo::shell
