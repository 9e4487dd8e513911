/*
 * Builds the GTK window from the configuration, follows its state through signals and answers the
 * page's queries about it. The signal handlers are static and receive the object as their data
 * pointer; they keep last_press_, state_ and window_ current, and the other methods read those.
 * Once GTK destroys the window, window_ is null, so the methods that act on it test it first. Call
 * set_content before show_initially, because showing reaches only the children already added.
 */
#include "shell/main_window.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>

#include "shell/gobject_ptr.hpp"

namespace vexo::shell {

namespace {

constexpr int kIconSide = 32;

void release_pixels(guchar* pixels, gpointer) { g_free(pixels); }

GdkPixbuf* icon_pixbuf(std::span<const unsigned char> rgba) {
  // 32 x 32 pixels at 4 bytes each is 4096 bytes; with any other length the window gets no icon
  // from here.
  if (rgba.size() != std::size_t(kIconSide) * kIconSide * 4) return nullptr;
  // The pixbuf keeps the pointer it is given and does not copy the pixels, so it gets a heap copy
  // that release_pixels frees along with it.
  auto* copy = static_cast<guchar*>(g_memdup2(rgba.data(), rgba.size()));
  return gdk_pixbuf_new_from_data(copy, GDK_COLORSPACE_RGB, TRUE, 8, kIconSide, kIconSide,
                                  kIconSide * 4, release_pixels, nullptr);
}

nlohmann::json size_json(int width, int height) { return {{"width", width}, {"height", height}}; }
nlohmann::json position_json(int x, int y) { return {{"x", x}, {"y", y}}; }

// A null monitor becomes JSON null. GDK measures in logical pixels, so each length is multiplied
// by the scale: a 1920 x 1080 geometry at scale 2 is reported as 3840 x 2160.
nlohmann::json monitor_json(GdkMonitor* monitor) {
  if (!monitor) return nullptr;
  int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle geometry{};
  GdkRectangle work{};
  gdk_monitor_get_geometry(monitor, &geometry);
  // The work area leaves out panels and docks, so it can be smaller than the geometry and start at
  // another position.
  gdk_monitor_get_workarea(monitor, &work);
  const char* model = gdk_monitor_get_model(monitor);
  return {
      {"name", model ? nlohmann::json(model) : nlohmann::json(nullptr)},
      {"size", size_json(geometry.width * scale, geometry.height * scale)},
      {"position", position_json(geometry.x * scale, geometry.y * scale)},
      {"scaleFactor", scale},
      {"workArea",
       {{"position", position_json(work.x * scale, work.y * scale)},
        {"size", size_json(work.width * scale, work.height * scale)}}},
  };
}

}  // namespace

MainWindow::MainWindow(const config::WindowConfig& config, std::span<const unsigned char> icon_rgba)
    : label_(config.label), title_(config.title) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_default_size(window, int(config.width), int(config.height));
  GdkGeometry hints{};
  hints.min_width = int(config.min_width);
  hints.min_height = int(config.min_height);
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(window, config.resizable);
  gtk_window_set_decorated(window, config.decorations);
  // Centring is the window manager's to honour; Wayland compositors place windows themselves.
  if (config.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  // GTK takes its own reference to the icon, so ours can go at the end of this statement.
  if (auto icon = adopt(icon_pixbuf(icon_rgba))) gtk_window_set_icon(window, icon.get());
  gtk_window_set_wmclass(window, "vexo-chat", "vexo-chat");

  g_signal_connect(window_, "window-state-event", G_CALLBACK(&MainWindow::on_state), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(&MainWindow::on_destroy), this);
}

MainWindow::~MainWindow() {
  if (window_) {
    // Disconnected first, so destroying the window below does not reach on_destroy and call
    // closed_ while this object is going away.
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(window_);
  }
}

// Needs a live window and is meant for one call, since a GtkWindow holds a single child.
void MainWindow::set_content(GtkWidget* web_view) {
  gtk_container_add(GTK_CONTAINER(window_), web_view);
  // Connected on the view itself, so it runs before the view's own handler consumes it.
  g_signal_connect(web_view, "button-press-event", G_CALLBACK(&MainWindow::on_press), this);
}

void MainWindow::show_initially() {
  if (window_) gtk_widget_show_all(window_);
}

gboolean MainWindow::on_press(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  // The second press of a double click also arrives as GDK_2BUTTON_PRESS, so both types refresh
  // the record; other event types leave it alone.
  if (event->type == GDK_BUTTON_PRESS || event->type == GDK_2BUTTON_PRESS) {
    window->last_press_ = {event->button, event->x_root, event->y_root, event->time, true};
  }
  // FALSE lets the event continue to the web view, so the page still sees its click.
  return FALSE;
}

gboolean MainWindow::on_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  // The event carries the full new state, not just the changed bits, so it replaces the old value.
  window->state_ = event->new_window_state;
  window->focused_ = (event->new_window_state & GDK_WINDOW_STATE_FOCUSED) != 0;
  return FALSE;
}

void MainWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  // Cleared before the callback, so closed_ already sees exists() as false and the destructor will
  // not destroy the window a second time.
  window->window_ = nullptr;
  if (window->closed_) window->closed_();
}

void MainWindow::unminimize() {
  if (window_) gtk_window_deiconify(gtk());
}

void MainWindow::show() {
  if (window_) gtk_widget_show(window_);
}

void MainWindow::focus() {
  if (window_) gtk_window_present(gtk());
}

void MainWindow::close() {
  // Destroying emits "destroy", so on_destroy clears window_ and runs closed_ before this returns.
  // A second call does nothing.
  if (window_) gtk_widget_destroy(window_);
}

Result<void> MainWindow::start_dragging() {
  if (!window_) return fail("the window is closed");
  // The window manager wants the button, root position and timestamp of a real press, so a drag is
  // refused until on_press has recorded one.
  if (!last_press_.valid) return fail("no button press to start dragging from");
  gtk_window_begin_move_drag(gtk(), int(last_press_.button), int(last_press_.x_root),
                             int(last_press_.y_root), last_press_.time);
  return {};
}

void MainWindow::toggle_maximize() {
  if (!window_) return;
  if (gtk_window_is_maximized(gtk()))
    gtk_window_unmaximize(gtk());
  else
    gtk_window_maximize(gtk());
}

// Maps a command name to a JSON answer; an unknown name gives an error that quotes it. Sizes and
// positions are given in physical pixels: an 800 x 600 window at scale 2 answers 1600 x 1200.
Result<nlohmann::json> MainWindow::query(std::string_view command) const {
  // These two answer from stored strings, so they still work after the window is closed;
  // everything below needs the live widget.
  if (command == "title") return nlohmann::json(title_);
  if (command == "get_all_windows") return nlohmann::json::array({label_});
  if (!window_) return fail("the window is closed");
  GtkWindow* window = gtk();
  int scale = gtk_widget_get_scale_factor(window_);
  // Null until the widget is realized. The frame and origin queries then answer zeros, and
  // current_monitor answers null.
  GdkWindow* gdk = gtk_widget_get_window(window_);
  GdkDisplay* display = gtk_widget_get_display(window_);

  if (command == "inner_size") {
    int width = 0;
    int height = 0;
    gtk_window_get_size(window, &width, &height);
    return size_json(width * scale, height * scale);
  }
  if (command == "outer_size" || command == "outer_position") {
    // Frame extents include the window manager's decorations, unlike the inner size and position.
    GdkRectangle frame{};
    if (gdk) gdk_window_get_frame_extents(gdk, &frame);
    if (command == "outer_size") return size_json(frame.width * scale, frame.height * scale);
    return position_json(frame.x * scale, frame.y * scale);
  }
  if (command == "inner_position") {
    int x = 0;
    int y = 0;
    if (gdk) gdk_window_get_origin(gdk, &x, &y);
    return position_json(x * scale, y * scale);
  }
  if (command == "scale_factor") return nlohmann::json(scale);
  if (command == "is_maximized") return nlohmann::json(bool(gtk_window_is_maximized(window)));
  // Minimized, fullscreen and always-on-top are read from state_, so they are false until the
  // first window-state-event arrives.
  if (command == "is_minimized") return nlohmann::json((state_ & GDK_WINDOW_STATE_ICONIFIED) != 0);
  if (command == "is_fullscreen")
    return nlohmann::json((state_ & GDK_WINDOW_STATE_FULLSCREEN) != 0);
  if (command == "is_focused") return nlohmann::json(bool(gtk_window_is_active(window)));
  if (command == "is_decorated") return nlohmann::json(bool(gtk_window_get_decorated(window)));
  // Both names share one answer: a window that cannot be resized is reported as not maximizable
  // either.
  if (command == "is_resizable" || command == "is_maximizable")
    return nlohmann::json(bool(gtk_window_get_resizable(window)));
  if (command == "is_minimizable") return nlohmann::json(true);
  if (command == "is_closable") return nlohmann::json(bool(gtk_window_get_deletable(window)));
  if (command == "is_visible") return nlohmann::json(bool(gtk_widget_get_visible(window_)));
  if (command == "is_enabled") return nlohmann::json(bool(gtk_widget_get_sensitive(window_)));
  if (command == "is_always_on_top") return nlohmann::json((state_ & GDK_WINDOW_STATE_ABOVE) != 0);
  if (command == "theme") {
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    return nlohmann::json(dark ? "dark" : "light");
  }
  if (command == "current_monitor")
    return monitor_json(gdk ? gdk_display_get_monitor_at_window(display, gdk) : nullptr);
  if (command == "primary_monitor") {
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    // GDK can report no primary monitor, as under Wayland, so the first one listed stands in. With
    // no monitors at all the answer is null.
    if (!primary && gdk_display_get_n_monitors(display) > 0)
      primary = gdk_display_get_monitor(display, 0);
    return monitor_json(primary);
  }
  if (command == "available_monitors") {
    auto monitors = nlohmann::json::array();
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
      monitors.push_back(monitor_json(gdk_display_get_monitor(display, i)));
    return monitors;
  }
  if (command == "cursor_position") {
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    int x = 0;
    int y = 0;
    // Without a pointer device the position stays at 0, 0 rather than becoming an error.
    if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
    return position_json(x * scale, y * scale);
  }
  return fail("Command plugin:window|" + std::string(command) + " is not available on Linux");
}

}  // namespace vexo::shell
