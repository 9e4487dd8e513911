#pragma once
// The service attribute of every stored secret and the name of their schema: the
// application identifier. Installations keep their secrets under it, so it never changes.
#include <string_view>

#include "config/app_identity.hpp"

namespace vexo::secure {

inline constexpr std::string_view kApplicationId = config::kIdentifier;

}  // namespace vexo::secure
