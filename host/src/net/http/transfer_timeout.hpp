#pragma once
// Whole files move in one exchange: from connecting until the answer is in, each
// upload or download may take this long (instead of the client's 60 s).
#include <chrono>

namespace vexo {

inline constexpr std::chrono::milliseconds kTransferTimeout = std::chrono::seconds(600);

}  // namespace vexo
