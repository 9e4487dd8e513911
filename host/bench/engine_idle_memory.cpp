// The engine alone on the live path's kind of work, measured as the soak benchmark measures
// the desktop window (host/bench/soak_bench.mts): after the traffic of a busy open chat stops,
// how much of the web process's growth the engine still holds 60 s later, and how much of it
// was garbage, which a forced full collection gives back. No app code: one window with the
// host's engine settings (engine_window.hpp), a page from a custom scheme doing the work with
// no framework (engine_idle_page.hpp), and the benchmark's own web-process extension
// (engine_idle_memory_extension.cpp) for the forced collection and the script heap's figures.
//
// The web process's resident memory (VmRSS, summed over the engine's web processes under this
// program) is read 5 s after the page loaded, at the end of the traffic, every 5 s of 60 s of
// idle, and 10 s after a forced synchronous full collection, once the freed memory has had
// time to go back to the system.
//
//   engine_idle_memory_bench
//   ENGINE_IDLE_BENCH_MESSAGES=1000 ENGINE_IDLE_BENCH_RATE=10 ENGINE_IDLE_BENCH_IDLE_SECONDS=60
//   ENGINE_IDLE_BENCH_LIVE_MIB=0   a live data set held from the start, as a page's history and
//                                  caches are (the engine spaces its full collections by it)
//
// Run by `make bench`, inside the loopback namespace with a display and a session bus:
//   scripts/in-loopback-netns scripts/with-test-services build/host/bench/engine_idle_memory_bench
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "engine_idle_page.hpp"
#include "engine_window.hpp"
#include "load_average.hpp"
#include "shell/gobject_ptr.hpp"
#include "web_processes.hpp"

namespace {

// Measures by a chain of callbacks on the GTK main loop, where each step starts the next one and
// returns. Once the page has loaded it is given its live data, left to settle, driven with
// traffic, watched while idle, collected by force and finally asked for its allocation per
// message, after which the results are printed. One Bench on main's stack carries all state
// between the steps, and script answers reach them through a single completion handler. The order
// matters: every resident memory reading must come before the script call that would disturb it.
// Success and failure both leave the loop through the same function, which sets the exit status.
constexpr char kScheme[] = "engine-idle";
constexpr unsigned kSettleSeconds = 5;
constexpr unsigned kIdleStepSeconds = 5;
constexpr unsigned kReturnSeconds = 10;
constexpr unsigned kProgressSeconds = 10;
// Messages whose short-lived objects are all kept alive at once for the allocation figure, which
// is their average.
constexpr int kAllocationSample = 10;

struct Options {
  int messages = 1000;
  double rate = 10;
  unsigned idle_seconds = 60;
  unsigned live_mib = 0;
};

// Figures are in bytes, except the object count. A figure the page did not supply is -1, not 0.
struct HeapFigures {
  double size = 0, capacity = 0, extra = 0, objects = 0;
};

struct Reading {
  std::string label;
  long kib = 0;
};

// Signal handlers, timers and script calls hold its address as plain user data, so it must stay in
// place until the main loop has ended.
struct Bench {
  Options options;
  vexo::bench::EngineWindow engine;
  // Found once, just before the traffic, so that all readings sum the same processes.
  std::vector<pid_t> web;
  std::vector<Reading> readings;
  long start_kib = 0, end_kib = 0, idle_kib = 0, collected_kib = 0;
  unsigned idle_elapsed = 0;
  HeapFigures heap_before, heap_after;
  // Names the step in progress for failure messages. The pointer is not owned, so assign string
  // literals only.
  const char* stage = "loading the page";
  // GLib source id of the repeating progress timer; 0 means that none is running.
  guint progress = 0;
  // Starts as failure: closing the window ends the main loop without passing through finish, and
  // the program must not then report success.
  int status = 1;
  bool finished = false;
};

template <class T>
using Ref = vexo::shell::GObjectPtr<T>;

double mib(long kib) { return kib / 1024.0; }

// An unset or empty variable gives the fallback; a malformed one prints a message and gives
// nullopt. With "0", the message rate is refused, while the live data size, which allows zero, is
// accepted.
std::optional<double> number_from_environment(const char* name, double fallback,
                                              bool zero_allowed = false) {
  const char* text = std::getenv(name);
  if (!text || !*text) return fallback;
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  // Text left after the number, as in "10x", is an error. The negated comparison also turns away
  // NaN, for which both tests are false.
  if (*end || !(value > 0 || (zero_allowed && value == 0))) {
    std::fprintf(stderr, "engine_idle_memory_bench: %s must be a %s number, not \"%s\"\n", name,
                 zero_allowed ? "non-negative" : "positive", text);
    return std::nullopt;
  }
  return value;
}

// All four variables are read before the check, so one run names every bad value. Counts lose
// their fraction (1000.9 becomes 1000), but the rate keeps it: 0.5 means a message every two
// seconds.
std::optional<Options> options_from_environment() {
  auto messages = number_from_environment("ENGINE_IDLE_BENCH_MESSAGES", 1000);
  auto rate = number_from_environment("ENGINE_IDLE_BENCH_RATE", 10);
  auto idle = number_from_environment("ENGINE_IDLE_BENCH_IDLE_SECONDS", 60);
  auto live = number_from_environment("ENGINE_IDLE_BENCH_LIVE_MIB", 0, true);
  if (!messages || !rate || !idle || !live) return std::nullopt;
  return Options{int(*messages), *rate, unsigned(*idle), unsigned(*live)};
}

// The first outcome stands: a failure reported while the loop winds down changes nothing.
void finish(Bench& bench, int status) {
  if (bench.finished) return;
  bench.finished = true;
  bench.status = status;
  // The traffic may still be running when a failure arrives. Clearing the id afterwards keeps the
  // source from being removed twice, which GLib would warn about.
  if (bench.progress) g_source_remove(bench.progress);
  bench.progress = 0;
  gtk_main_quit();
}

// Tests the flag itself, before finish does, so that a late failure does not print a second
// message.
void fail(Bench& bench, const std::string& what) {
  if (bench.finished) return;
  std::fprintf(stderr, "engine_idle_memory_bench: %s: %s\n", bench.stage, what.c_str());
  finish(bench, 1);
}

long web_kib(const Bench& bench) {
  // The 0L start value makes the sum a long. Memory shared between processes counts once in each
  // of them, as resident figures do.
  return std::accumulate(bench.web.begin(), bench.web.end(), 0L,
                         [](long sum, pid_t pid) { return sum + vexo::bench::resident_kib(pid); });
}

void record(Bench& bench, std::string label, long kib) {
  bench.readings.push_back({std::move(label), kib});
}

using Answer = void (*)(Bench&, JSCValue*);

// Allocated for one script call and handed through the C callback as a raw pointer; the completion
// handler takes it back and frees it.
struct Call {
  Bench* bench;
  Answer answer;
};

void answered(GObject* view, GAsyncResult* result, gpointer data) {
  // Ownership is taken before anything can return, so the call is freed on the failure path as
  // well.
  std::unique_ptr<Call> call(static_cast<Call*>(data));
  GError* raw = nullptr;
  Ref<JSCValue> value(
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &raw));
  vexo::shell::GErrorPtr error(raw);
  // A script exception or a rejected promise arrives here as a null value with an error, and ends
  // the run under the current stage's name.
  if (!value) return fail(*call->bench, error ? error->message : "the page's call failed");
  call->answer(*call->bench, value.get());
}

// Runs `body` in the page's main world, where its functions and the extension's are.
void call_page(Bench& bench, const char* body, GVariant* arguments, Answer answer) {
  // The -1 says the body ends at its NUL. WebKit runs it as an async function and waits for a
  // returned promise, so the answer to runTraffic comes only after the whole traffic.
  webkit_web_view_call_async_javascript_function(
      bench.engine.view, body, -1, arguments, nullptr, nullptr, nullptr, answered,
      std::make_unique<Call>(Call{&bench, answer}).release());
}

// Gives -1 for a property that is absent or not a number. Callers can test for it because no real
// size or count is negative.
double number_of(JSCValue* object, const char* name) {
  Ref<JSCValue> value(jsc_value_object_get_property(object, name));
  return value && jsc_value_is_number(value.get()) ? jsc_value_to_double(value.get()) : -1;
}

HeapFigures heap_of(JSCValue* object, const char* name) {
  Ref<JSCValue> figures(jsc_value_object_get_property(object, name));
  return {number_of(figures.get(), "size"), number_of(figures.get(), "capacity"),
          number_of(figures.get(), "extra"), number_of(figures.get(), "objects")};
}

void print_heap(const char* when, const HeapFigures& heap) {
  std::printf(
      "script heap %s: size %.1f MiB, capacity %.1f MiB, extra memory %.1f MiB, %.0f objects\n",
      when, heap.size / 1048576, heap.capacity / 1048576, heap.extra / 1048576, heap.objects);
}

// The last step, and the only one that ends the run with status 0. Growth is always taken against
// the reading made just before the traffic.
void report(Bench& bench, JSCValue* per_message) {
  const Options& o = bench.options;
  std::printf(
      "\nengine idle memory: WebKitGTK %u.%u.%u alone, %u MiB of live data held, %d messages at %g "
      "a second, then %u s idle; web process RSS (%zu process%s):\n",
      webkit_get_major_version(), webkit_get_minor_version(), webkit_get_micro_version(),
      o.live_mib, o.messages, o.rate, o.idle_seconds, bench.web.size(),
      bench.web.size() == 1 ? "" : "es");
  for (const Reading& reading : bench.readings)
    std::printf("  %-44s %7.1f MiB  %+7.1f\n", reading.label.c_str(), mib(reading.kib),
                mib(reading.kib - bench.start_kib));
  const long kept = bench.idle_kib - bench.start_kib;
  const long collected = bench.collected_kib - bench.start_kib;
  std::printf("kept %u s after the traffic: %+.1f MiB\n", o.idle_seconds, mib(kept));
  std::printf("after the engine has collected: %+.1f MiB\n", mib(collected));
  // The share is meaningful only if memory grew, and the test also avoids dividing by zero. With
  // 200 MiB at the start, 260 after idling and 215 after collecting, 60 was kept and 45 came back,
  // which is 75 %.
  if (kept > 0)
    std::printf(
        "the forced collection gave back %.1f MiB: %.0f %% of what was kept %u s after the "
        "traffic\n",
        mib(bench.idle_kib - bench.collected_kib),
        100.0 * (bench.idle_kib - bench.collected_kib) / kept, o.idle_seconds);
  print_heap("before the forced collection (size: live at the engine's last collection)",
             bench.heap_before);
  print_heap("after the forced collection", bench.heap_after);
  std::printf(
      "short-lived script allocation per message: at least %.0f KiB (the heap its work "
      "holds when all of it is kept alive)\n",
      jsc_value_to_double(per_message) / 1024);
  std::printf("load average %s\n", vexo::bench::load_average().c_str());
  std::fflush(stdout);
  finish(bench, 0);
}

void measured_allocation(Bench& bench, JSCValue* per_message) {
  if (!jsc_value_is_number(per_message)) return fail(bench, "no allocation figure");
  report(bench, per_message);
}

gboolean after_collection(gpointer data) {
  auto& bench = *static_cast<Bench*>(data);
  // Read before the allocation call below, which fills the script heap again and would raise the
  // figure.
  bench.collected_kib = web_kib(bench);
  record(bench, "after a forced collection (" + std::to_string(kReturnSeconds) + " s later)",
         bench.collected_kib);
  bench.stage = "measuring one message's allocation";
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "count", "i", kAllocationSample);
  call_page(bench, "return allocationPerMessage(count);", g_variant_dict_end(&arguments),
            measured_allocation);
  return G_SOURCE_REMOVE;
}

// The page takes both sets of figures around the collection within one script call, so no message
// or timer of its own runs between them.
void collected(Bench& bench, JSCValue* figures) {
  bench.heap_before = heap_of(figures, "before");
  bench.heap_after = heap_of(figures, "after");
  if (bench.heap_before.size < 0 || bench.heap_after.size < 0)
    return fail(bench, "the extension's heap figures are missing");
  bench.stage = "waiting for the freed memory to go back";
  g_timeout_add_seconds(kReturnSeconds, after_collection, &bench);
}

// Time is counted in timer ticks, and the reading is stored before the limit is tested. An idle
// time of 60 s gives 12 readings; 62 s gives 13, the last at 65 s.
gboolean idle_step(gpointer data) {
  auto& bench = *static_cast<Bench*>(data);
  bench.idle_elapsed += kIdleStepSeconds;
  const long kib = web_kib(bench);
  record(bench, "idle " + std::to_string(bench.idle_elapsed) + " s", kib);
  if (bench.idle_elapsed < bench.options.idle_seconds) return G_SOURCE_CONTINUE;
  // The last idle reading is the one compared with the start, and it is taken before the
  // collection is requested.
  bench.idle_kib = kib;
  bench.stage = "forcing a full collection";
  call_page(bench, "return collectAndMeasure();", nullptr, collected);
  return G_SOURCE_REMOVE;
}

void traffic_done(Bench& bench, JSCValue* summary) {
  // Stops the progress timer first, so that its title and memory lookups do not run on into the
  // idle period.
  if (bench.progress) g_source_remove(bench.progress);
  bench.progress = 0;
  bench.end_kib = web_kib(bench);
  record(bench, "end of the traffic", bench.end_kib);
  const double drawn = number_of(summary, "messages");
  // A missing count reads as -1 and fails here too. A run with fewer messages than asked for would
  // make the growth figures incomparable.
  if (drawn != bench.options.messages)
    return fail(bench, "the page drew " + std::to_string(int(drawn)) + " messages");
  std::printf("traffic done: %.0f messages, %.0f rows in the document, %.0f records cached\n",
              drawn, number_of(summary, "rows"), number_of(summary, "cached"));
  std::fflush(stdout);
  bench.stage = "idle after the traffic";
  g_timeout_add_seconds(kIdleStepSeconds, idle_step, &bench);
}

// The page writes its message count into the document title, so progress can be read without
// running script in the page. Before a title is known it shows 0.
gboolean progress(gpointer data) {
  auto& bench = *static_cast<Bench*>(data);
  const char* drawn = webkit_web_view_get_title(bench.engine.view);
  std::printf("traffic: %s of %d messages, web process %.1f MiB\n", drawn ? drawn : "0",
              bench.options.messages, mib(web_kib(bench)));
  std::fflush(stdout);
  return G_SOURCE_CONTINUE;
}

gboolean start_traffic(gpointer data) {
  auto& bench = *static_cast<Bench*>(data);
  // The process list is read only now, when the loaded page guarantees that its web process has
  // been started.
  bench.web = vexo::bench::web_processes_under(getpid());
  if (bench.web.empty()) {
    fail(bench, "no web process found under this program");
    return G_SOURCE_REMOVE;
  }
  // The live data set is already in memory at this point, so it belongs to the baseline and not to
  // the growth.
  bench.start_kib = web_kib(bench);
  record(bench, "start (" + std::to_string(kSettleSeconds) + " s after the page loaded)",
         bench.start_kib);
  bench.stage = "the traffic";
  bench.progress = g_timeout_add_seconds(kProgressSeconds, progress, &bench);
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "count", "i", bench.options.messages);
  // The type letter must match the C type passed: "i" takes an int and "d" a double, as these are
  // variadic arguments.
  g_variant_dict_insert(&arguments, "perSecond", "d", bench.options.rate);
  call_page(bench, "return runTraffic(count, perSecond);", g_variant_dict_end(&arguments),
            traffic_done);
  return G_SOURCE_REMOVE;
}

// The returned record count is not needed; the answer only shows that the live data is in place
// and the settling time can begin.
void preloaded(Bench& bench, JSCValue*) {
  bench.stage = "letting the page settle";
  g_timeout_add_seconds(kSettleSeconds, start_traffic, &bench);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  // The chain must start once only: another finished load would run a second set of timers over
  // the same state.
  g_signal_handlers_disconnect_by_func(view, gpointer(on_load_changed), data);
  auto& bench = *static_cast<Bench*>(data);
  bench.stage = "holding the live data set";
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "mib", "i", int(bench.options.live_mib));
  // Called even for 0 MiB, where the page's loop adds nothing, so the steps are the same with and
  // without live data.
  call_page(bench, "return preload(mib);", g_variant_dict_end(&arguments), preloaded);
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, char* uri, GError* error, gpointer data) {
  fail(*static_cast<Bench*>(data), std::string("cannot load ") + uri + ": " + error->message);
  // TRUE tells WebKit the failure is handled, so it does not load its own error page.
  return TRUE;
}

// Without this, a crashed web process would leave the run waiting for an answer until the time
// limit.
void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  fail(*static_cast<Bench*>(data), "the web process ended");
}

gboolean give_up(gpointer data) {
  fail(*static_cast<Bench*>(data), "timed out");
  return G_SOURCE_REMOVE;
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  // Leaves out the string literal's terminating NUL, which is not part of the page.
  constexpr auto size = sizeof vexo::bench::kEngineIdlePage - 1;
  // The stream borrows the page's static array and has no free function, which is sound because
  // the array lasts as long as the program.
  Ref<GInputStream> stream(
      g_memory_input_stream_new_from_data(vexo::bench::kEngineIdlePage, size, nullptr));
  webkit_uri_scheme_request_finish(request, stream.get(), size, "text/html");
}

}  // namespace

int main(int argc, char** argv) {
  Bench bench;
  auto options = options_from_environment();
  // Status 2 marks a bad setting, as distinct from 1 for a run that failed.
  if (!options) return 2;
  bench.options = *options;
  const std::filesystem::path extension_dir = VEXO_ENGINE_IDLE_EXTENSION_DIR;
  // Checked up front because the page first calls the extension after the traffic and the idle
  // time, so its absence would otherwise show only minutes later.
  if (!std::filesystem::exists(extension_dir / "libengine_idle_memory_extension.so")) {
    std::fprintf(stderr, "engine_idle_memory_bench: the benchmark's extension is not built in %s\n",
                 extension_dir.c_str());
    return 1;
  }

  // This program's context only: the host never loads this extension.
  bench.engine = vexo::bench::open_engine_window(
      &argc, &argv, "vexo-engine-idle-memory", [&](WebKitWebContext* context) {
        webkit_web_context_set_web_extensions_directory(context, extension_dir.c_str());
        // The sandboxed web process sees only the paths it is given; TRUE makes this one
        // read-only.
        webkit_web_context_add_path_to_sandbox(context, extension_dir.c_str(), TRUE);
      });
  WebKitWebContext* context = bench.engine.context;
  webkit_web_context_register_uri_scheme(context, kScheme, serve, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);

  g_signal_connect(bench.engine.view, "load-changed", G_CALLBACK(on_load_changed), &bench);
  g_signal_connect(bench.engine.view, "load-failed", G_CALLBACK(on_load_failed), &bench);
  g_signal_connect(bench.engine.view, "web-process-terminated",
                   G_CALLBACK(on_web_process_terminated), &bench);
  // The limit allows twice the nominal traffic time plus two spare minutes. With the defaults that
  // is 5 + 200 + 60 + 10 + 120 = 395 seconds.
  const double traffic_seconds = bench.options.messages / bench.options.rate;
  const auto limit = guint(kSettleSeconds + 2 * traffic_seconds + bench.options.idle_seconds +
                           kReturnSeconds + 120);
  g_timeout_add_seconds(limit, give_up, &bench);

  gtk_widget_show_all(bench.engine.window);
  webkit_web_view_load_uri(bench.engine.view, (std::string(kScheme) + "://bench/").c_str());
  gtk_main();
  return bench.status;
}
