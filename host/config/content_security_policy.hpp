#pragma once
// The page's content security policy: directive → sources, in the order the header lists
// them. The shell completes script-src with the hashes of the scripts it injects.
#include <string>
#include <utility>
#include <vector>

namespace vexo::config {

struct CspDirective {
  std::string name;
  std::vector<std::string> sources;
};

// The origin the page's command bridge posts to.
inline constexpr const char* kBridgeOrigin = "ipc://localhost";

std::vector<CspDirective> content_security_policy();

}  // namespace vexo::config
