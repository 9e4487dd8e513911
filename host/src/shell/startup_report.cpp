#include "shell/startup_report.hpp"

#include <glib.h>

#include <cstdio>

namespace vexo::shell {

namespace {

// Runs in a world of its own, so the page's globals are neither seen nor touched; the document
// is the page's. An element is taken as painted once the frame it first appeared in has been
// drawn: the animation frame after its appearance runs before that frame's painting, a task
// queued from there after it.
constexpr const char* kWorld = "vexo-startup-report";
constexpr const char* kTiming = R"js(
const first = () => performance.getEntriesByName("first-contentful-paint")[0];
const paint = new Promise((done) => {
  if (first()) return done(first().startTime);
  const observer = new PerformanceObserver(() => {
    if (!first()) return;
    observer.disconnect();
    done(first().startTime);
  });
  observer.observe({ type: "paint", buffered: true });
  setTimeout(() => done(first() ? first().startTime : null), 15000);
});
const painted = new Promise((done) => {
  if (!selector) return done(null);
  const drawn = () => requestAnimationFrame(() => setTimeout(() => done(performance.now())));
  if (document.querySelector(selector)) return drawn();
  const observer = new MutationObserver(() => {
    if (!document.querySelector(selector)) return;
    observer.disconnect();
    drawn();
  });
  observer.observe(document, { subtree: true, childList: true, attributes: true });
  setTimeout(() => {
    observer.disconnect();
    done(null);
  }, 30000);
});
return Promise.all([paint, painted]).then(([firstContentfulPaint, element]) =>
  JSON.stringify({ timeOrigin: performance.timeOrigin, firstContentfulPaint, element }));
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
  const char* selector = g_getenv("VEXO_STARTUP_REPORT_ELEMENT");
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "selector", "s", selector ? selector : "");
  webkit_web_view_call_async_javascript_function(view, kTiming, -1, g_variant_dict_end(&arguments),
                                                 kWorld, nullptr, nullptr, on_timing, nullptr);
}

}  // namespace

void report_startup_when_asked(WebKitWebView* view) {
  if (!g_getenv("VEXO_STARTUP_REPORT")) return;
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
}

}  // namespace vexo::shell
