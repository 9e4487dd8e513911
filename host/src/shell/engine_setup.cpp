/*
 * Decides how to render from the environment or the devices present, then carries that decision to
 * GDK through an environment variable and to the engine through the view's settings. Both steps
 * need the same Rendering value to agree. The sandbox switch is independent of it.
 */
#include "shell/engine_setup.hpp"

#include <glib.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace vexo::shell {

Rendering rendering_for_this_machine() {
  const char* chosen = g_getenv("VEXO_RENDERING");
  if (chosen && std::string_view(chosen) == "gpu") return Rendering::gpu;
  if (chosen && std::string_view(chosen) == "software") return Rendering::software;
  std::error_code error;
  // With the error code passed, a /dev/dri that is missing or cannot be opened gives an empty loop
  // instead of an exception, and software is chosen.
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error))
    if (std::string_view(entry.path().filename().c_str()).starts_with("renderD"))
      return Rendering::gpu;
  return Rendering::software;
}

void prepare_rendering(Rendering rendering) {
  if (rendering == Rendering::software) g_setenv("GDK_GL", "disable", FALSE);
}

void apply_rendering(WebKitSettings* settings, Rendering rendering) {
  // With a GPU the engine's own default (accelerated) stays.
  if (rendering == Rendering::software)
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

void confine_web_process(WebKitWebContext* context) {
  webkit_web_context_set_sandbox_enabled(context, TRUE);
}

}  // namespace vexo::shell
