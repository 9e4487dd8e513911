// plugin:window|… and plugin:webview|…: moving and zooming the window from the page's drag
// regions, and the read-only queries. Nothing here changes the window otherwise.
#include <nlohmann/json.hpp>

#include "shell/shell.hpp"
#include "shell/shell_commands.hpp"
#include "shell/window_coordinate.hpp"

namespace vexo::shell {

namespace {

// Settles the call once either way. The result is taken by value so that its JSON can be moved
// into the responder instead of copied.
void answer(CommandCall& call, Result<nlohmann::json> result) {
  if (result)
    call.responder.resolve(std::move(result).value());
  else
    call.responder.reject(result.error());
}

// Gives JSON null when GDK has no default display or no monitor to offer, so the query still
// resolves rather than being rejected.
nlohmann::json monitor_at(int x, int y) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return nullptr;
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
  if (!monitor) return nullptr;
  int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle geometry{};
  GdkRectangle work{};
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  const char* model = gdk_monitor_get_model(monitor);
  // GDK measures monitors in application pixels; multiplying by the scale factor gives device
  // pixels. A geometry 1920 wide at scale 2 is reported as 3840.
  auto size = [scale](const GdkRectangle& r) {
    return nlohmann::json{{"width", r.width * scale}, {"height", r.height * scale}};
  };
  auto position = [scale](const GdkRectangle& r) {
    return nlohmann::json{{"x", r.x * scale}, {"y", r.y * scale}};
  };
  // The model may be null, and a JSON string must not be built from a null pointer, so that case
  // becomes an explicit JSON null.
  return {{"name", model ? nlohmann::json(model) : nlohmann::json(nullptr)},
          {"size", size(geometry)},
          {"position", position(geometry)},
          {"scaleFactor", scale},
          {"workArea", {{"position", position(work)}, {"size", size(work)}}}};
}

}  // namespace

// Returns false only for an unrecognised webview command, leaving the responder unused for the
// caller. Any family other than "webview" is handled as a window command.
bool window_command(Shell& shell, std::string_view family, std::string_view command,
                    CommandCall& call) {
  MainWindow& window = shell.window();
  if (family == "webview") {
    if (command == "get_all_webviews") {
      call.responder.resolve(
          nlohmann::json::array({{{"label", window.label()}, {"windowLabel", window.label()}}}));
    } else if (command == "webview_position") {
      // The webview is reported as filling the window: a fixed origin here, and the window's inner
      // size for webview_size.
      call.responder.resolve(nlohmann::json{{"x", 0}, {"y", 0}});
    } else if (command == "webview_size") {
      answer(call, window.query("inner_size"));
    } else {
      return false;
    }
    return true;
  }

  if (command == "start_dragging") {
    auto started = window.start_dragging();
    if (started)
      call.responder.resolve(nullptr);
    else
      call.responder.reject(started.error());
  } else if (command == "internal_toggle_maximize") {
    window.toggle_maximize();
    call.responder.resolve(nullptr);
  } else if (command == "monitor_from_point") {
    auto x = read_coordinate(call, "x");
    // The comma expression rejects and then returns true, because a refused call has still been
    // answered.
    if (!x) return call.responder.reject(x.error()), true;
    auto y = read_coordinate(call, "y");
    if (!y) return call.responder.reject(y.error()), true;
    call.responder.resolve(monitor_at(*x, *y));
  } else {
    // Names not matched above go to the window's query, whose error becomes the rejection, so this
    // branch never returns false.
    answer(call, window.query(command));
  }
  return true;
}

}  // namespace vexo::shell
