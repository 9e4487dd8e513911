#pragma once
// The window `main`: a decorated, opaque GTK window holding the web view. It remembers the
// page's last button press, because a window move can only start from the press that asked
// for it and the drag request reaches the host after the engine has handled the press.
#include <gtk/gtk.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

#include "config/window_config.hpp"
#include "result.hpp"

namespace vexo::shell {

class MainWindow {
 public:
  MainWindow(const config::WindowConfig& config, std::span<const unsigned char> icon_rgba);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  const std::string& label() const { return label_; }
  GtkWindow* gtk() const { return GTK_WINDOW(window_); }
  bool exists() const { return window_ != nullptr; }

  void set_content(GtkWidget* web_view);
  void on_closed(std::function<void()> closed) { closed_ = std::move(closed); }
  void show_initially();

  // The window requests of later launches; each is harmless when it does not apply.
  void unminimize();
  void show();
  void focus();
  // Destroys the window; the application quits with it.
  void close();

  Result<void> start_dragging();
  void toggle_maximize();

  // The read-only window queries the page may make ("inner_size", "is_maximized", …).
  Result<nlohmann::json> query(std::string_view command) const;

 private:
  static gboolean on_press(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);

  std::string label_;
  std::string title_;
  GtkWidget* window_ = nullptr;  // owned by GTK's toplevel list until destroyed
  std::function<void()> closed_;

  struct Press {
    guint button = 0;
    gdouble x_root = 0;
    gdouble y_root = 0;
    guint32 time = 0;
    bool valid = false;
  } last_press_;
  GdkWindowState state_ = GdkWindowState(0);
  bool focused_ = false;
};

}  // namespace vexo::shell
