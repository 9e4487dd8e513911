// The engine idle-memory benchmark's own web-process extension (never installed; the host loads
// it only where the soak benchmark puts it beside a copy of the host's binary): it gives the
// page's main world two debugging calls into the script engine, so that a benchmark can tell the
// garbage the engine still holds from memory the page keeps.
//
//   engineCollectGarbage()    a synchronous full collection, as the engine's own tests force it
//   engineHeapStatistics()    the script heap's figures as JSON text: heapSize (bytes live at
//                             the last collection), heapCapacity, extraMemorySize, objectCount
//   engineMallocStatistics()  the C library allocator's figures as JSON text: inUse and free
//                             bytes (mallinfo2). The engine's own native memory is among them
//                             only while it runs on that allocator (the environment variable
//                             Malloc=1), which shows what it keeps apart from what lies free.
#include <JavaScriptCore/JavaScript.h>
#include <malloc.h>
#include <webkit2/webkit-web-extension.h>

#include <memory>
#include <string>

#include "shell/gobject_ptr.hpp"

// Exported by libjavascriptcoregtk-4.1 without a public header.
extern "C" void JSSynchronousGarbageCollectForDebugging(JSContextRef);
extern "C" JSObjectRef JSGetMemoryUsageStatistics(JSContextRef);

namespace {

WebKitWebExtension* the_extension = nullptr;

template <class T>
using Ref = vexo::shell::GObjectPtr<T>;

struct StringRelease {
  void operator()(OpaqueJSString* text) const { JSStringRelease(text); }
};
using JsString = std::unique_ptr<OpaqueJSString, StringRelease>;

// The page's script context is looked up at each call rather than held, so that a function
// outliving its document never reaches a context that is gone.
JSContextRef context_of(guint64 page_id) {
  WebKitWebPage* page = webkit_web_extension_get_page(the_extension, page_id);
  if (!page) return nullptr;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  WebKitFrame* frame = webkit_web_page_get_main_frame(page);
  JSContextRef context = frame ? webkit_frame_get_javascript_global_context(frame) : nullptr;
  G_GNUC_END_IGNORE_DEPRECATIONS
  return context;
}

guint64 page_of(gpointer data) { return *static_cast<guint64*>(data); }

void collect_garbage(gpointer data) {
  if (JSContextRef context = context_of(page_of(data)))
    JSSynchronousGarbageCollectForDebugging(context);
}

char* heap_statistics(gpointer data) {
  JSContextRef context = context_of(page_of(data));
  if (!context) return g_strdup("null");
  JSValueRef exception = nullptr;
  JsString json(
      JSValueCreateJSONString(context, JSGetMemoryUsageStatistics(context), 0, &exception));
  if (!json) return g_strdup("null");
  std::string text(JSStringGetMaximumUTF8CStringSize(json.get()), '\0');
  text.resize(JSStringGetUTF8CString(json.get(), text.data(), text.size()) - 1);
  return g_strdup(text.c_str());
}

char* malloc_statistics(gpointer) {
  const struct mallinfo2 figures = mallinfo2();
  const std::string text = "{\"inUse\":" + std::to_string(figures.uordblks + figures.hblkhd) +
                           ",\"free\":" + std::to_string(figures.fordblks) + "}";
  return g_strdup(text.c_str());
}

void free_page_id(gpointer data) { std::unique_ptr<guint64>(static_cast<guint64*>(data)); }

void define(JSCContext* context, const char* name, GCallback callback, guint64 page_id,
            GType returns) {
  auto id = std::make_unique<guint64>(page_id);
  Ref<JSCValue> function(jsc_value_new_function(context, name, callback, id.release(), free_page_id,
                                                returns, 0, G_TYPE_NONE));
  Ref<JSCValue> global(jsc_context_get_global_object(context));
  jsc_value_object_set_property(global.get(), name, function.get());
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  if (!webkit_frame_is_main_frame(frame)) return;
  Ref<JSCContext> context(webkit_frame_get_js_context_for_script_world(frame, world));
  G_GNUC_END_IGNORE_DEPRECATIONS
  const guint64 id = webkit_web_page_get_id(page);
  define(context.get(), "engineCollectGarbage", G_CALLBACK(collect_garbage), id, G_TYPE_NONE);
  define(context.get(), "engineHeapStatistics", G_CALLBACK(heap_statistics), id, G_TYPE_STRING);
  define(context.get(), "engineMallocStatistics", G_CALLBACK(malloc_statistics), id, G_TYPE_STRING);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  the_extension = extension;
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}
