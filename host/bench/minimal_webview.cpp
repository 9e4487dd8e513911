// The smallest WebKitGTK program the start-up benchmark sets beside the host: one window of
// the host's size showing a tiny page from a custom scheme, with the host's engine settings
// (the rendering choice, the sandboxed web process, the view's settings). Nothing else.
//
//   minimal_webview [URL]      (default: the tiny page)
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "shell/engine_setup.hpp"
#include "shell/startup_report.hpp"

namespace {

constexpr char kPage[] =
    "<!doctype html><html lang=\"ru\"><meta charset=\"utf-8\"><title>minimal</title>"
    "<p>Минимальная страница</p>";

void serve(WebKitURISchemeRequest* request, gpointer) {
  GInputStream* stream = g_memory_input_stream_new_from_data(kPage, sizeof kPage - 1, nullptr);
  webkit_uri_scheme_request_finish(request, stream, sizeof kPage - 1, "text/html");
  g_object_unref(stream);
}

std::string data_dir(const char* base) { return std::string(base) + "/vexo-minimal-webview"; }

}  // namespace

int main(int argc, char** argv) {
  using namespace vexo::shell;
  const Rendering rendering = rendering_for_this_machine();
  prepare_rendering(rendering);
  gtk_init(&argc, &argv);

  std::string data = data_dir(g_get_user_data_dir()), cache = data_dir(g_get_user_cache_dir());
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  confine_web_process(context);
  webkit_web_context_register_uri_scheme(context, "minimal", serve, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "minimal");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "minimal");

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_media_stream(settings, TRUE);
  webkit_settings_set_enable_webrtc(settings, TRUE);
  apply_rendering(settings, rendering);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1240, 820);
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, nullptr));
  report_startup_when_asked(view);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(view, argc > 1 ? argv[1] : "minimal://localhost/");
  gtk_main();
  return 0;
}
