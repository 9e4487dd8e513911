#include "paced_collection.hpp"

#include <JavaScriptCore/JSBase.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "shell/collection_pacer.hpp"

namespace vexo::extension {
namespace {

using vexo::shell::CollectionPacer;
using namespace std::chrono_literals;

// One script heap serves every page of a web process, so one pacer does too.
struct Pacing {
  CollectionPacer pacer{{.busy_every = 15s, .quiet = 3s}};
  WebKitWebExtension* extension = nullptr;
  guint64 page_id = 0;
  guint timer = 0;
};

Pacing& pacing() {
  static Pacing state;
  return state;
}

// The public call only moves the engine's next collection closer, and here that one never
// came: the process stayed hundreds of MiB up. The engine's synchronous collection gives it
// all back, holding the page's thread 20-47 ms with a script heap of 33 MiB. It is not in the
// public headers, so it is looked up once, and without it the public call is made.
using Collect = void (*)(JSContextRef);

Collect full_collection() {
  static const Collect found =
      reinterpret_cast<Collect>(dlsym(RTLD_DEFAULT, "JSSynchronousGarbageCollectForDebugging"));
  return found ? found : &JSGarbageCollect;
}

void collect(WebKitWebPage* page) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  WebKitFrame* frame = webkit_web_page_get_main_frame(page);
  JSGlobalContextRef context = frame ? webkit_frame_get_javascript_global_context(frame) : nullptr;
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (context) full_collection()(context);
}

gboolean on_timer(gpointer);

// One timer at most; one that comes early finds nothing owed yet and is set again.
void arm() {
  Pacing& state = pacing();
  if (state.timer != 0) return;
  auto next = state.pacer.next_check();
  if (!next) return;
  auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - CollectionPacer::Clock::now());
  state.timer =
      g_timeout_add(static_cast<guint>(std::max<std::int64_t>(wait.count(), 0)), on_timer, nullptr);
}

gboolean on_timer(gpointer) {
  Pacing& state = pacing();
  state.timer = 0;
  if (state.pacer.check(CollectionPacer::Clock::now())) {
    if (WebKitWebPage* page = webkit_web_extension_get_page(state.extension, state.page_id))
      collect(page);
  }
  arm();
  return G_SOURCE_REMOVE;
}

}  // namespace

void note_delivery(WebKitWebExtension* extension, WebKitWebPage* page) {
  Pacing& state = pacing();
  state.extension = extension;
  state.page_id = webkit_web_page_get_id(page);
  if (state.pacer.delivered(CollectionPacer::Clock::now())) collect(page);
  arm();
}

}  // namespace vexo::extension
