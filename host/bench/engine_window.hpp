#pragma once
// A window of the host's size with one web view, set up with the host's engine settings (the
// rendering choice, the sandboxed web process, the view's settings) and persistent website
// data named `name` under the XDG folders: what the benchmark's programs share with the host.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "shell/engine_setup.hpp"

namespace vexo::bench {

struct EngineWindow {
  GtkWidget* window = nullptr;
  WebKitWebContext* context = nullptr;
  WebKitWebView* view = nullptr;
};

// Starts GTK as the host does; call before anything else of GTK. `prepare`, when given, sets up
// the context before its view exists: what must be in place before the engine starts a process,
// such as the sandbox's paths.
inline EngineWindow open_engine_window(int* argc, char*** argv, const char* name,
                                       const std::function<void(WebKitWebContext*)>& prepare = {}) {
  using namespace vexo::shell;
  const Rendering rendering = rendering_for_this_machine();
  prepare_rendering(rendering);
  gtk_init(argc, argv);

  const std::string data = std::string(g_get_user_data_dir()) + "/" + name;
  const std::string cache = std::string(g_get_user_cache_dir()) + "/" + name;
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  EngineWindow parts;
  parts.context = webkit_web_context_new_with_website_data_manager(manager);
  confine_web_process(parts.context);
  if (prepare) prepare(parts.context);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_media_stream(settings, TRUE);
  webkit_settings_set_enable_webrtc(settings, TRUE);
  apply_rendering(settings, rendering);

  parts.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(parts.window), 1240, 820);
  parts.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", parts.context,
                                            "settings", settings, nullptr));
  gtk_container_add(GTK_CONTAINER(parts.window), GTK_WIDGET(parts.view));
  g_signal_connect(parts.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  return parts;
}

}  // namespace vexo::bench
