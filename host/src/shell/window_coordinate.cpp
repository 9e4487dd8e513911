#include "shell/window_coordinate.hpp"

#include <algorithm>
#include <limits>

#include "command/args.hpp"

namespace vexo::shell {

Result<int> read_coordinate(const CommandCall& call, const std::string& key) {
  auto value = args::value(call, key);
  if (!value) return fail(value.error());
  const nlohmann::json& number = **value;
  if (!number.is_number()) return fail(args::invalid_args(call.name, key, "expected a number"));
  // A number beyond what an int holds stands for a point far off every screen: the nearest
  // int, never a conversion out of range.
  constexpr double kLowest = std::numeric_limits<int>::min();
  constexpr double kHighest = std::numeric_limits<int>::max();
  return int(std::clamp(number.get<double>(), kLowest, kHighest));
}

}  // namespace vexo::shell
