#pragma once
// Who the application is: the names the shell reports, the identifier that names its
// single-instance socket, its website-data directory and its stored secrets.
#include <string_view>

namespace vexo::config {

inline constexpr std::string_view kProductName = "vexo chat";
inline constexpr std::string_view kVersion = "0.3.0";
inline constexpr std::string_view kIdentifier = "chat.vexo.app";
inline constexpr std::string_view kPackageName = "vexo-chat";
inline constexpr std::string_view kAuthors = "vexo";
inline constexpr std::string_view kDescription = "vexo chat \u2014 cross-platform messenger";

}  // namespace vexo::config
