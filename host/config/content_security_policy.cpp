#include "config/content_security_policy.hpp"

namespace vexo::config {

std::vector<CspDirective> content_security_policy() {
  return {
      {"connect-src", {"'self'", "ipc:", kBridgeOrigin, "https:", "wss:"}},
      {"default-src", {"'self'"}},
      {"font-src", {"'self'", "data:"}},
      {"img-src", {"'self'", "blob:", "data:"}},
      {"media-src", {"'self'", "blob:"}},
      {"script-src", {"'self'", "'wasm-unsafe-eval'"}},
      // No nonce is ever added here: a nonce makes engines ignore 'unsafe-inline', and the
      // page's components set inline styles.
      {"style-src", {"'self'", "'unsafe-inline'"}},
  };
}

}  // namespace vexo::config
