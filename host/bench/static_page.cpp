// The reference the screen benchmarks hold the page against: a document the page drew, saved as
// plain markup with its style sheet and fonts (host/bench/page-capture.ts), shown without any
// script of its own in a window of the host's size with the host's engine settings
// (engine_window.hpp). Once it is painted, a scenario script does to that markup what the page
// does to its own (inserting a history's rows, scrolling a list) and measures it:
//
//   static_page --serve=DIR --scenario=FILE [--screenshot=FILE]
//       serves DIR under capture://localhost/ (the document is DIR/index.html), waits until its
//       fonts are in and two frames are painted, runs FILE as the body of an async function in
//       the page, prints
//       static-page <the function's answer as JSON>
//       and exits; with --hold it exits only once its standard input closes, so that whoever
//       reads its marks finds its web process still there at the last of them. With
//       --screenshot=FILE it first saves the window as drawn once the scenario has finished, as a
//       PNG (to hold against the host's own screenshot). Meanwhile the scenario
//       may mark moments of its run for whoever reads the output (to read the web process's memory
//       then): window.webkit.messageHandlers.mark.postMessage(NAME) prints static-page-mark NAME at
//       once.
#include <cstdio>
#include <string>
#include <string_view>

#include "engine_window.hpp"
#include "shell/gobject_ptr.hpp"

namespace {

using vexo::shell::adopt;
using vexo::shell::GCharPtr;
using vexo::shell::GErrorPtr;

constexpr const char* kScheme = "capture";
constexpr const char* kDocument = "capture://localhost/index.html";
// Paging 10,000 messages frame by frame takes some 20 s on a quiet machine, far longer on a busy
// one.
constexpr guint kGiveUpSeconds = 15 * 60;

constexpr const char* kSettle = R"js(
const frame = () => new Promise((done) => requestAnimationFrame(() => done()));
return document.fonts.ready.then(frame).then(frame).then(() => "settled");
)js";

struct Reference {
  vexo::bench::EngineWindow engine;
  std::string folder;
  std::string scenario;
  std::string screenshot;  // empty: none
  std::string answer;
  bool hold = false;
  int status = 1;
};

void fail(Reference& reference, const char* what, GError* error) {
  GErrorPtr owned(error);
  std::fprintf(stderr, "static_page: %s: %s\n", what, error ? error->message : "failed");
  reference.status = 1;
  gtk_main_quit();
}

const char* content_type(std::string_view path) {
  constexpr std::pair<std::string_view, const char*> kTypes[] = {
      {".html", "text/html"},        {".css", "text/css"},      {".js", "text/javascript"},
      {".json", "application/json"}, {".woff2", "font/woff2"},  {".woff", "font/woff"},
      {".ttf", "font/ttf"},          {".svg", "image/svg+xml"}, {".png", "image/png"},
      {".webp", "image/webp"},       {".jpg", "image/jpeg"},
  };
  for (const auto& [suffix, type] : kTypes)
    if (path.ends_with(suffix)) return type;
  return "application/octet-stream";
}

// Only files inside the served folder: a path that climbs out of it is refused.
void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto& reference = *static_cast<Reference*>(data);
  std::string_view path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path == "/") path = "/index.html";
  if (path.find("..") != std::string_view::npos) {
    GErrorPtr error(
        g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "outside the folder"));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  const std::string file = reference.folder + std::string(path);
  gchar* contents = nullptr;
  gsize length = 0;
  GError* read_error = nullptr;
  if (!g_file_get_contents(file.c_str(), &contents, &length, &read_error)) {
    GErrorPtr error(read_error);
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  GBytes* bytes = g_bytes_new_take(contents, length);
  auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  webkit_uri_scheme_request_finish(request, stream.get(), gint64(length), content_type(path));
}

gboolean on_input_closed(GIOChannel*, GIOCondition, gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

void answer(Reference& reference) {
  std::printf("static-page %s\n", reference.answer.c_str());
  std::fflush(stdout);
  reference.status = 0;
  if (!reference.hold) return gtk_main_quit();
  // Whatever arrives on the input, or its end, lets the program go.
  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch(input, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), on_input_closed, nullptr);
  g_io_channel_unref(input);
}

gboolean save_screenshot(gpointer data) {
  auto& reference = *static_cast<Reference*>(data);
  GdkWindow* window = gtk_widget_get_window(reference.engine.window);
  auto pixels = adopt(gdk_pixbuf_get_from_window(window, 0, 0, gdk_window_get_width(window),
                                                 gdk_window_get_height(window)));
  GError* error = nullptr;
  if (!pixels || !gdk_pixbuf_savev(pixels.get(), reference.screenshot.c_str(), "png", nullptr,
                                   nullptr, &error)) {
    fail(reference, "cannot write the screenshot", error);
  } else {
    answer(reference);
  }
  return G_SOURCE_REMOVE;
}

void finished(GObject* view, GAsyncResult* result, gpointer data) {
  auto& reference = *static_cast<Reference*>(data);
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (!value) return fail(reference, "the scenario failed", error);
  GCharPtr json(jsc_value_to_json(value, 0));
  g_object_unref(value);
  reference.answer = json ? json.get() : "null";
  if (reference.screenshot.empty()) return answer(reference);
  // The frame the page last drew reaches the display a moment later.
  g_timeout_add(300, save_screenshot, &reference);
}

void settled(GObject* view, GAsyncResult* result, gpointer data) {
  auto& reference = *static_cast<Reference*>(data);
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (!value) return fail(reference, "waiting for the document", error);
  g_object_unref(value);
  webkit_web_view_call_async_javascript_function(WEBKIT_WEB_VIEW(view), reference.scenario.c_str(),
                                                 -1, nullptr, nullptr, nullptr, nullptr, finished,
                                                 &reference);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  g_signal_handlers_disconnect_by_func(view, gpointer(on_load_changed), data);
  webkit_web_view_call_async_javascript_function(view, kSettle, -1, nullptr, nullptr, nullptr,
                                                 nullptr, settled, data);
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, const char*, GError* error,
                        gpointer data) {
  fail(*static_cast<Reference*>(data), "the document did not load", g_error_copy(error));
  return TRUE;
}

void on_mark(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  GCharPtr name(jsc_value_to_string(webkit_javascript_result_get_js_value(result)));
  std::printf("static-page-mark %s\n", name ? name.get() : "");
  std::fflush(stdout);
}

gboolean give_up(gpointer data) {
  fail(*static_cast<Reference*>(data), "the scenario did not finish in time", nullptr);
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  Reference reference;
  reference.engine = vexo::bench::open_engine_window(&argc, &argv, "vexo-static-page");
  std::string scenario_file;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg.starts_with("--serve="))
      reference.folder = arg.substr(8);
    else if (arg.starts_with("--scenario="))
      scenario_file = arg.substr(11);
    else if (arg.starts_with("--screenshot="))
      reference.screenshot = arg.substr(13);
    else if (arg == "--hold")
      reference.hold = true;
  }
  if (reference.folder.empty() || scenario_file.empty()) {
    std::fprintf(stderr,
                 "usage: static_page --serve=DIR --scenario=FILE [--screenshot=FILE] [--hold]\n");
    return 2;
  }
  gchar* scenario = nullptr;
  GError* error = nullptr;
  if (!g_file_get_contents(scenario_file.c_str(), &scenario, nullptr, &error)) {
    std::fprintf(stderr, "static_page: cannot read %s: %s\n", scenario_file.c_str(),
                 error->message);
    g_error_free(error);
    return 2;
  }
  reference.scenario = scenario;
  g_free(scenario);

  webkit_web_context_register_uri_scheme(reference.engine.context, kScheme, serve, &reference,
                                         nullptr);
  WebKitSecurityManager* security =
      webkit_web_context_get_security_manager(reference.engine.context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  WebKitUserContentManager* content =
      webkit_web_view_get_user_content_manager(reference.engine.view);
  g_signal_connect(content, "script-message-received::mark", G_CALLBACK(on_mark), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "mark");
  g_signal_connect(reference.engine.view, "load-changed", G_CALLBACK(on_load_changed), &reference);
  g_signal_connect(reference.engine.view, "load-failed", G_CALLBACK(on_load_failed), &reference);
  g_timeout_add_seconds(kGiveUpSeconds, give_up, &reference);
  gtk_widget_show_all(reference.engine.window);
  webkit_web_view_load_uri(reference.engine.view, kDocument);
  gtk_main();
  return reference.status;
}
