#pragma once
// How the engine's permission requests become questions to the application's hook. A
// capture request of the app origin's main frame asks once per device kind (microphone,
// then camera); both must be allowed. "Default" has no prompt to fall back on here and is a
// denial, and every other request (other origins, notifications, geolocation, …) is denied.
#include <cstdint>
#include <functional>

#include "shell/app_hooks.hpp"

namespace vexo::shell {

struct CaptureRequest {
  bool audio = false;
  bool video = false;
  bool display = false;
  bool from_app_main_frame = false;
};

bool allow_capture(const CaptureRequest& request,
                   const std::function<PermissionResponse(std::uint8_t)>& ask);

}  // namespace vexo::shell
