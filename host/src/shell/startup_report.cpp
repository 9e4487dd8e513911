#include "shell/startup_report.hpp"

#include <glib.h>

#include <cstdio>

namespace vexo::shell {

namespace {

// Runs in a world of its own, so the page's globals are neither seen nor touched.
constexpr const char* kWorld = "vexo-startup-report";
constexpr const char* kTiming = R"js(
const first = () => performance.getEntriesByName("first-contentful-paint")[0];
return new Promise((done) => {
  const finish = (entry) => done(JSON.stringify({ timeOrigin: performance.timeOrigin,
    firstContentfulPaint: entry ? entry.startTime : null }));
  if (first()) return finish(first());
  const observer = new PerformanceObserver(() => {
    if (!first()) return;
    observer.disconnect();
    finish(first());
  });
  observer.observe({ type: "paint", buffered: true });
  setTimeout(() => finish(first()), 15000);
});
)js";

void on_timing(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (!value) {
    std::fprintf(stderr, "startup report: %s\n", error ? error->message : "no answer");
    if (error) g_error_free(error);
    return;
  }
  char* text = jsc_value_to_string(value);
  std::printf("vexo-startup %s\n", text);
  std::fflush(stdout);
  g_free(text);
  g_object_unref(value);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  // Once: a reload is not a start.
  g_signal_handlers_disconnect_by_func(view, gpointer(on_load_changed), nullptr);
  webkit_web_view_call_async_javascript_function(view, kTiming, -1, nullptr, kWorld, nullptr,
                                                 nullptr, on_timing, nullptr);
}

}  // namespace

void report_startup_when_asked(WebKitWebView* view) {
  if (!g_getenv("VEXO_STARTUP_REPORT")) return;
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
}

}  // namespace vexo::shell
