#pragma once
// Dotted versions compared part by part as numbers (0.10.0 is newer than 0.9.3), the rule the
// page uses too: each part counts by its leading digits, a missing or non-numeric part as 0,
// so 0.3 and 0.3.0 are the same version.
#include <string_view>

namespace vexo::shell {

// -1 when a is older than b, 0 when equal, 1 when newer.
int compare_versions(std::string_view a, std::string_view b);

}  // namespace vexo::shell
