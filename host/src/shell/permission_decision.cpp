/*
 * Lists the device kinds a capture request needs and puts them to `ask` in turn, stopping at the
 * first answer other than allow.
 */
#include "shell/permission_decision.hpp"

#include <vector>

namespace vexo::shell {

bool allow_capture(const CaptureRequest& request,
                   const std::function<PermissionResponse(std::uint8_t)>& ask) {
  if (!request.from_app_main_frame) return false;
  std::vector<std::uint8_t> kinds;
  if (request.display) {
    kinds.push_back(std::uint8_t(PermissionKind::other_media));
  } else {
    if (request.audio) kinds.push_back(std::uint8_t(PermissionKind::microphone));
    if (request.video) kinds.push_back(std::uint8_t(PermissionKind::camera));
  }
  // Otherwise a request naming no device would be allowed unasked.
  if (kinds.empty()) return false;
  for (auto kind : kinds)
    if (ask(kind) != PermissionResponse::allow) return false;
  return true;
}

}  // namespace vexo::shell
