#pragma once
// The one window, `main`. Only what Linux can express is here: the macOS look (transparency,
// sidebar material, overlay title bar, hidden title, button position) has no GTK form, so
// the window is opaque and decorated.
#include <string>

namespace vexo::config {

struct WindowConfig {
  std::string label;
  std::string title;
  std::string url;  // a path of the embedded page
  double width = 0;
  double height = 0;
  double min_width = 0;
  double min_height = 0;
  bool center = false;
  bool resizable = true;
  bool decorations = true;
};

WindowConfig main_window();

}  // namespace vexo::config
