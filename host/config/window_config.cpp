/*
 * Describes the main window with fixed values; resizable and decorations are not set here, so both
 * stay true.
 */
#include "config/window_config.hpp"

#include "config/app_identity.hpp"

namespace vexo::config {

WindowConfig main_window() {
  WindowConfig window;
  window.label = "main";
  window.title = std::string(kProductName);
  window.url = "index.html";
  window.width = 1240;
  window.height = 820;
  window.min_width = 380;
  window.min_height = 560;
  window.center = true;
  return window;
}

}  // namespace vexo::config
