#pragma once
// Process-wide set-up of the TLS and HTTP libraries, done once on the main thread before
// any thread starts and before any TLS configuration is built.
#include "result.hpp"

namespace vexo {

// Idempotent: a second call finds everything in place and succeeds.
Result<void> init_tls();

}  // namespace vexo
