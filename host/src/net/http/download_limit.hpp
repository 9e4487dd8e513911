#pragma once
// The text of a download refused for its size.
#include <cstddef>
#include <string>
#include <string_view>

namespace vexo::commands {

std::string download_limit_text(std::size_t limit, std::string_view url);

}  // namespace vexo::commands
