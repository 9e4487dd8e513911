#include "shell/app_hooks.hpp"

#include "shell/shell.hpp"

namespace vexo::shell {

PermissionResponse permission_handler(std::uint8_t kind) {
  switch (kind) {
    case 0:
    case 1:
    case 5:
      return PermissionResponse::allow;
    default:
      return PermissionResponse::prompt_default;
  }
}

void single_instance_callback(Shell& shell, const std::vector<std::string>&, const std::string&) {
  // Each request is carried out on the main thread in this order; a failing one does not
  // stop the next.
  shell.post_to_window("main", WindowRequest::unminimize);
  shell.post_to_window("main", WindowRequest::show);
  shell.post_to_window("main", WindowRequest::focus);
}

bool app_setup(Shell&) { return true; }

}  // namespace vexo::shell
