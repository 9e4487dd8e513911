#pragma once
// The WHATWG special schemes and their default ports.
#include <optional>
#include <string_view>

namespace vexo::url_detail {

bool is_special_scheme(std::string_view scheme);
// The default port of a special scheme; none for file and for other schemes.
std::optional<int> default_port(std::string_view scheme);

}  // namespace vexo::url_detail
