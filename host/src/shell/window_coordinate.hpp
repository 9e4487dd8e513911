#pragma once
// A screen coordinate argument of the window commands (monitor_from_point's x and y).
#include <string>

#include "command/command_call.hpp"
#include "result.hpp"

namespace vexo::shell {

// Any JSON number, as a whole pixel (truncated; beyond the range of int, its nearest end).
Result<int> read_coordinate(const CommandCall& call, const std::string& key);

}  // namespace vexo::shell
