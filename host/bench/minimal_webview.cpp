// The smallest WebKitGTK program the start-up benchmark sets beside the host: one window of
// the host's size showing a tiny page from a custom scheme, with the host's engine settings
// (engine_window.hpp). Nothing else.
//
//   minimal_webview [URL]      (default: the tiny page)
#include "engine_window.hpp"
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

}  // namespace

int main(int argc, char** argv) {
  auto engine = vexo::bench::open_engine_window(&argc, &argv, "vexo-minimal-webview");
  webkit_web_context_register_uri_scheme(engine.context, "minimal", serve, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(engine.context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "minimal");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "minimal");
  vexo::shell::report_startup_when_asked(engine.view);
  gtk_widget_show_all(engine.window);
  webkit_web_view_load_uri(engine.view, argc > 1 ? argv[1] : "minimal://localhost/");
  gtk_main();
  return 0;
}
