#pragma once
// The application's three hooks into the shell: the permission decision for the page's
// capture requests, the handler of later launches, and the (empty) set-up hook.
#include <cstdint>
#include <string>
#include <vector>

namespace vexo::shell {

class Shell;

// Permission kinds as the shell asks them.
enum class PermissionKind : std::uint8_t {
  microphone = 0,
  camera = 1,
  other_media = 15,  // any other capture type (for example screen capture)
};

enum class PermissionResponse : std::uint8_t { allow = 0, deny = 1, prompt_default = 2 };

// The decision table: microphone, camera and kind 5 allow; every other kind falls back to
// the view's default, which on Linux (no prompt of its own) is a denial.
PermissionResponse permission_handler(std::uint8_t kind);

// Runs once per later launch, on the async runtime: brings the window `main` to the front.
void single_instance_callback(Shell& shell, const std::vector<std::string>& args,
                              const std::string& cwd);

// The shell's set-up hook; nothing to set up.
bool app_setup(Shell& shell);

}  // namespace vexo::shell
