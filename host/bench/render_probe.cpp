// Shows a page with the host's engine settings (engine_window.hpp) and checks how it renders,
// for the comparison of the two rendering choices (VEXO_RENDERING=gpu or software):
//
//   render_probe --screenshot=FILE [--ready=CSS] URL
//       once the page has settled (an element matching CSS is there, fonts and images are in,
//       two frames painted), writes the window's pixels as read back from the display to FILE
//       (PNG) and exits
//   render_probe --scroll [--ready=CSS] URL
//       scrolls the page's scroller ([data-scroll], else the document) for 3 s, one step per
//       animation frame, prints
//       render-scroll
//       {"frames":..,"medianMs":..,"p95Ms":..,"maxMs":..,"longFrames":..,"scrolled":..} and exits;
//       a long frame takes more than 1.5 frames of 60 Hz.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine_window.hpp"

namespace {

// Both scripts run in this named script world: they see the page's DOM, but their globals and the
// page's own stay apart.
constexpr const char* kWorld = "vexo-render-probe";

// Body of an async function whose argument "ready" comes from ready_argument. The selector is
// tried once per animation frame with no limit of its own, so a selector that never matches is
// ended by give_up. An image that fails to load counts as done, since onerror resolves the wait
// too.
constexpr const char* kSettle = R"js(
const present = () => document.querySelector(ready);
const frame = () => new Promise((done) => requestAnimationFrame(() => done()));
const waitFor = () => present() ? Promise.resolve() : frame().then(waitFor);
return waitFor()
  .then(() => document.fonts.ready)
  .then(() => Promise.all([...document.images].map((image) => image.complete ? null :
    new Promise((done) => { image.onload = image.onerror = done; }))))
  .then(frame).then(frame).then(() => "settled");
)js";

// The first frame only sets the end time, so intervals start with the second. At 60 Hz, 3 s give
// about 180 intervals, and at(0.95) reads index floor(0.95 * 180) = 171 of the sorted list. A page
// too short for 12 px a frame stops moving at its end while the timing goes on; "scrolled" shows
// how far it got.
constexpr const char* kScroll = R"js(
const scroller = document.querySelector("[data-scroll]") ?? document.scrollingElement;
return new Promise((done) => {
  const intervals = [];
  let last = 0;
  let end = 0;
  const step = (now) => {
    if (last) intervals.push(now - last);
    else end = now + 3000;
    last = now;
    scroller.scrollTop += 12;
    if (now < end || !end) return requestAnimationFrame(step);
    const sorted = [...intervals].sort((a, b) => a - b);
    const at = (share) => sorted[Math.min(sorted.length - 1, Math.floor(share * sorted.length))];
    done(JSON.stringify({ frames: intervals.length, medianMs: at(0.5), p95Ms: at(0.95),
      maxMs: sorted[sorted.length - 1], longFrames: intervals.filter((ms) => ms > 25).length,
      scrolled: scroller.scrollTop }));
  };
  requestAnimationFrame(step);
});
)js";

// Lives on main's stack and is handed to the callbacks as a plain pointer, which holds because
// they run inside main's gtk_main.
struct Probe {
  vexo::bench::EngineWindow engine;
  std::string screenshot;  // empty: scroll
  std::string ready = "body";
  // Stays 1 until a result has been written, so other ways out of the loop report failure.
  int status = 1;
};

// Takes ownership of error, which may be null. gtk_main_quit only asks the loop to stop, so
// callers must still return.
void fail(Probe& probe, const char* what, GError* error) {
  std::fprintf(stderr, "render_probe: %s: %s\n", what, error ? error->message : "failed");
  if (error) g_error_free(error);
  gtk_main_quit();
}

// The dictionary key becomes a variable name in kSettle. Passing the selector as a value spares it
// any quoting inside the script text. The result is a floating reference that the WebKit call
// takes over.
GVariant* ready_argument(const Probe& probe) {
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "ready", "s", probe.ready.c_str());
  return g_variant_dict_end(&arguments);
}

gboolean capture(gpointer data) {
  auto& probe = *static_cast<Probe*>(data);
  GdkWindow* window = gtk_widget_get_window(probe.engine.window);
  GdkPixbuf* pixels = gdk_pixbuf_get_from_window(window, 0, 0, gdk_window_get_width(window),
                                                 gdk_window_get_height(window));
  GError* error = nullptr;
  if (!pixels ||
      !gdk_pixbuf_savev(pixels, probe.screenshot.c_str(), "png", nullptr, nullptr, &error)) {
    // When no pixels could be read, error is still null and fail prints its generic word.
    fail(probe, "cannot write the screenshot", error);
  } else {
    probe.status = 0;
    gtk_main_quit();
  }
  if (pixels) g_object_unref(pixels);
  return G_SOURCE_REMOVE;
}

void scrolled(GObject* view, GAsyncResult* result, gpointer data) {
  auto& probe = *static_cast<Probe*>(data);
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (!value) return fail(probe, "scrolling", error);
  // kScroll already answers JSON text, so the plain string is printed; converting it to JSON again
  // would put it in quotes.
  char* text = jsc_value_to_string(value);
  std::printf("render-scroll %s\n", text);
  std::fflush(stdout);
  g_free(text);
  g_object_unref(value);
  probe.status = 0;
  gtk_main_quit();
}

// Only a null value matters here: it means the script threw or the call failed. An empty
// screenshot path selects scrolling, as main lets exactly one mode through.
void settled(GObject* view, GAsyncResult* result, gpointer data) {
  auto& probe = *static_cast<Probe*>(data);
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (!value) return fail(probe, "waiting for the page", error);
  g_object_unref(value);
  if (!probe.screenshot.empty()) {
    // The frame the page last drew reaches the display a moment later.
    g_timeout_add(300, capture, &probe);
    return;
  }
  webkit_web_view_call_async_javascript_function(WEBKIT_WEB_VIEW(view), kScroll, -1, nullptr,
                                                 kWorld, nullptr, nullptr, scrolled, &probe);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  // A later load in the same view would otherwise start a second run.
  g_signal_handlers_disconnect_by_func(view, gpointer(on_load_changed), data);
  webkit_web_view_call_async_javascript_function(view, kSettle, -1,
                                                 ready_argument(*static_cast<Probe*>(data)), kWorld,
                                                 nullptr, nullptr, settled, data);
}

gboolean give_up(gpointer data) {
  fail(*static_cast<Probe*>(data), "the page did not settle within 60 s", nullptr);
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  Probe probe;
  probe.engine = vexo::bench::open_engine_window(&argc, &argv, "vexo-render-probe");
  const char* url = nullptr;
  bool scroll = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg.starts_with("--screenshot="))
      probe.screenshot = arg.substr(13);
    else if (arg == "--scroll")
      scroll = true;
    else if (arg.starts_with("--ready="))
      probe.ready = arg.substr(8);
    else
      url = argv[i];
  }
  // Equal sides mean both modes or neither: with --scroll alone it is true == false, which passes;
  // with both options it is true == true, which prints the usage. An empty file name counts as no
  // screenshot.
  if (!url || scroll == !probe.screenshot.empty()) {
    std::fprintf(stderr, "usage: render_probe (--screenshot=FILE | --scroll) [--ready=CSS] URL\n");
    return 2;
  }
  g_signal_connect(probe.engine.view, "load-changed", G_CALLBACK(on_load_changed), &probe);
  // Started before the load, so the 60 s include loading as well as settling.
  g_timeout_add_seconds(60, give_up, &probe);
  gtk_widget_show_all(probe.engine.window);
  webkit_web_view_load_uri(probe.engine.view, url);
  gtk_main();
  return probe.status;
}
