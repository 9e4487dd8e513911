// The host's web-process extension: gives the page's bridge, in the main frame of the app
// origin only, functions that move large bytes to and from the host as sealed memory files
// passed with the engine's user messages, instead of through the ipc:// scheme, and carry the
// few calls whose latency matters in a message of their own; and hands the host's channel and
// event messages to the bridge's delivery function, pacing full collections of the page's
// script heap by them (paced_collection.hpp).
//
//   call(command, headers, body, done)  body: an ArrayBuffer or a view of one
//   post(command, headers, args, done)  args: the arguments' JSON text, carried in the message
//   take(headers, ticket, done)         a byte answer the host holds for a scheme call
//   done(status, contentType, payload)  payload: an ArrayBuffer for bytes, else the text
//
// A byte answer is read from the host's file straight into the page's ArrayBuffer. The host
// checks everything again: the launch key in the headers, the origin given here, the file's
// seals and size.
#include <gio/gunixfdlist.h>
#include <webkit2/webkit-web-extension.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "paced_collection.hpp"
#include "shared_memory/sealed_file.hpp"
#include "shell/bridge_wire.hpp"

namespace {

namespace wire = vexo::shell::wire;
using vexo::shared_memory::UniqueFd;

WebKitWebExtension* the_extension = nullptr;

template <class T>
struct Unref {
  void operator()(T* object) const { g_object_unref(object); }
};
template <class T>
using Ref = std::unique_ptr<T, Unref<T>>;

struct VariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct CharFree {
  void operator()(char* text) const { g_free(text); }
};

// The origin of a document address (scheme://host[:port]), empty when it has none.
std::string origin_of(const char* uri) {
  if (!uri) return {};
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return {};
  std::string origin;
  const char* host = g_uri_get_host(parsed);
  if (host && *host) {
    origin = std::string(g_uri_get_scheme(parsed)) + "://" + host;
    if (g_uri_get_port(parsed) > 0) origin += ":" + std::to_string(g_uri_get_port(parsed));
  }
  g_uri_unref(parsed);
  return origin;
}

// The page a pair of functions was made for, and the world its document runs in.
struct Home {
  guint64 page_id = 0;
  WebKitScriptWorld* world = nullptr;
};

WebKitWebPage* page_of(const Home& home) {
  return webkit_web_extension_get_page(the_extension, home.page_id);
}

// The script context of the page's main frame now; a reply for an earlier document is dropped.
Ref<JSCContext> current_context(const Home& home) {
  WebKitWebPage* page = page_of(home);
  if (!page) return nullptr;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  WebKitFrame* frame = webkit_web_page_get_main_frame(page);
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (!frame) return nullptr;
  return Ref<JSCContext>(webkit_frame_get_js_context_for_script_world(frame, home.world));
}

// One message on its way to the host, and whom to tell of the reply.
struct Waiting {
  Home home;
  Ref<JSCContext> context;
  Ref<JSCValue> done;
};

void tell(const Waiting& waiting, guint status, const char* type, JSCValue* payload) {
  Ref<JSCValue> result(jsc_value_function_call(waiting.done.get(), G_TYPE_UINT, status,
                                               G_TYPE_STRING, type, JSC_TYPE_VALUE, payload,
                                               G_TYPE_NONE));
  // The bridge's own function settles a promise and does not throw; anything else is the
  // page's to see, not ours.
  if (jsc_context_get_exception(waiting.context.get()))
    jsc_context_clear_exception(waiting.context.get());
}

void tell_failure(const Waiting& waiting, const std::string& text) {
  Ref<JSCValue> payload(jsc_value_new_string(waiting.context.get(), text.c_str()));
  tell(waiting, 0, "text/plain", payload.get());
}

// A buffer the engine allocates, filled by `fill`: the engine's script heap keeps array buffers
// in a reserved region of its own, and one made over memory from anywhere else (a mapping of the
// host's file) would make it give up that protection, which the web process refuses to do.
Ref<JSCValue> engine_buffer(JSCContext* context, std::size_t size,
                            const std::function<bool(void*)>& fill, std::string& failure) {
  Ref<JSCValue> array(jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, size));
  if (jsc_context_get_exception(context) || !array || !jsc_value_is_typed_array(array.get())) {
    jsc_context_clear_exception(context);
    failure = "IPC call failed: no memory for the answer";
    return nullptr;
  }
  if (size > 0 && !fill(jsc_value_typed_array_get_data(array.get(), nullptr))) {
    failure = "IPC call failed: the answer's bytes could not be read";
    return nullptr;
  }
  return Ref<JSCValue>(jsc_value_typed_array_get_buffer(array.get()));
}

// The reply's body as the page gets it: for a byte answer an ArrayBuffer, read straight from
// the shared file or copied from the inline bytes, and for anything else the text.
Ref<JSCValue> payload_of(JSCContext* context, std::string_view type, GVariant* inline_body,
                         guint64 shared_size, gint32 handle, WebKitUserMessage* reply,
                         std::string& failure) {
  gsize length = 0;
  const void* bytes = g_variant_get_fixed_array(inline_body, &length, 1);
  if (handle >= 0) {
    GUnixFDList* fds = webkit_user_message_get_fd_list(reply);
    UniqueFd fd(fds ? g_unix_fd_list_get(fds, handle, nullptr) : -1);
    if (!fd.valid()) {
      failure = "IPC call failed: the answer's bytes did not arrive";
      return nullptr;
    }
    auto size = vexo::shared_memory::checked_size(fd.get(), shared_size, wire::kMaxBody);
    if (!size) {
      failure = "IPC call failed: " + size.error();
      return nullptr;
    }
    // One copy, by the kernel from the file's pages into the buffer; the file goes with the
    // reply, so the page holds the bytes once.
    return engine_buffer(
        context, *size,
        [&](void* out) {
          return bool(vexo::shared_memory::read_all(fd.get(), static_cast<char*>(out), *size));
        },
        failure);
  }
  if (type.starts_with(wire::kBytesType)) {
    return engine_buffer(
        context, length,
        [&](void* out) {
          memcpy(out, bytes, length);
          return true;
        },
        failure);
  }
  GBytes* text = g_bytes_new(bytes, length);
  Ref<JSCValue> value(jsc_value_new_string_from_bytes(context, text));
  g_bytes_unref(text);
  return value;
}

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Waiting> waiting(static_cast<Waiting*>(data));
  GError* raw = nullptr;
  Ref<WebKitUserMessage> reply(
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &raw));
  std::unique_ptr<GError, ErrorFree> error(raw);
  // The document that asked is gone: whatever came back is closed unmapped with the reply.
  Ref<JSCContext> now = current_context(waiting->home);
  if (!now || now.get() != waiting->context.get()) return;
  if (!reply) {
    tell_failure(*waiting, std::string("IPC call failed: ") +
                               (error ? error->message : "the host did not answer"));
    return;
  }
  GVariant* params = webkit_user_message_get_parameters(reply.get());
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE(wire::kReplyFormat))) {
    tell_failure(*waiting, "IPC call failed: the host's answer is not understood");
    return;
  }
  guint32 status = 0;
  const char* type = nullptr;
  GVariant* inline_raw = nullptr;
  guint64 shared_size = 0;
  gint32 handle = -1;
  g_variant_get(params, wire::kReplyValues, &status, &type, &inline_raw, &shared_size, &handle);
  std::unique_ptr<GVariant, VariantUnref> inline_body(inline_raw);
  std::unique_ptr<char, CharFree> owned_type(const_cast<char*>(type));
  std::string failure;
  Ref<JSCValue> payload = payload_of(waiting->context.get(), type, inline_body.get(), shared_size,
                                     handle, reply.get(), failure);
  if (!payload) {
    tell_failure(*waiting, failure);
    return;
  }
  tell(*waiting, status, type, payload.get());
}

// Checks the caller and sends one message; the reply goes to `done`.
bool send(const Home& home, JSCValue* done, const char* name, GVariant* params, GUnixFDList* fds) {
  JSCContext* context = jsc_context_get_current();
  WebKitWebPage* page = page_of(home);
  if (!page) return false;
  auto waiting = std::make_unique<Waiting>();
  waiting->home = home;
  waiting->context.reset(JSC_CONTEXT(g_object_ref(context)));
  waiting->done.reset(JSC_VALUE(g_object_ref(done)));
  WebKitUserMessage* message = fds ? webkit_user_message_new_with_fd_list(name, params, fds)
                                   : webkit_user_message_new(name, params);
  webkit_web_page_send_message_to_view(page, message, nullptr, on_reply, waiting.release());
  return true;
}

// The origin of the page's document, checked again at each call: the functions exist only in
// the app origin's main frame, and the page may have navigated since.
std::string caller_origin(const Home& home) {
  WebKitWebPage* page = page_of(home);
  return page ? origin_of(webkit_web_page_get_uri(page)) : std::string();
}

bool usable_strings(std::initializer_list<JSCValue*> values) {
  for (JSCValue* value : values)
    if (!jsc_value_is_string(value)) return false;
  return true;
}

void js_call(JSCValue* command, JSCValue* headers, JSCValue* body, JSCValue* done, gpointer data) {
  const Home& home = *static_cast<Home*>(data);
  JSCContext* context = jsc_context_get_current();
  if (!usable_strings({command, headers}) || !jsc_value_is_function(done)) {
    jsc_context_throw(context, "call(command, headers, body, done)");
    return;
  }
  void* bytes = nullptr;
  gsize size = 0;
  bool has_body = false;
  if (jsc_value_is_typed_array(body)) {
    bytes = jsc_value_typed_array_get_data(body, nullptr);
    size = jsc_value_typed_array_get_size(body);
    has_body = true;
  } else if (jsc_value_is_array_buffer(body)) {
    bytes = jsc_value_array_buffer_get_data(body, &size);
    has_body = true;
  } else if (!jsc_value_is_null(body) && !jsc_value_is_undefined(body)) {
    jsc_context_throw(context, "the body must be bytes");
    return;
  }
  if (size > wire::kMaxBody) {
    jsc_context_throw(context, "IPC call refused: the body is too large");
    return;
  }

  GUnixFDList* fds = nullptr;
  gint32 handle = -1;
  if (has_body) {
    // The one copy on this side: the page's bytes into the file the host reads.
    auto sealed =
        vexo::shared_memory::seal_copy(std::string_view(static_cast<const char*>(bytes), size));
    if (!sealed) {
      jsc_context_throw(context, ("IPC call failed: " + sealed.error()).c_str());
      return;
    }
    fds = g_unix_fd_list_new();
    handle = g_unix_fd_list_append(fds, sealed->get(), nullptr);
    if (handle < 0) {
      g_object_unref(fds);
      jsc_context_throw(context, "IPC call failed: cannot hand the bytes over");
      return;
    }
  }
  std::unique_ptr<char, CharFree> name(jsc_value_to_string(command));
  std::unique_ptr<char, CharFree> header_text(jsc_value_to_string(headers));
  std::string origin = caller_origin(home);
  GVariant* params = g_variant_new(wire::kCallFormat, name.get(), origin.c_str(), header_text.get(),
                                   guint64(size), handle);
  bool sent = send(home, done, wire::kCallMessage, params, fds);
  if (fds) g_object_unref(fds);
  if (!sent) jsc_context_throw(context, "IPC call failed: the page is gone");
}

void js_post(JSCValue* command, JSCValue* headers, JSCValue* args, JSCValue* done, gpointer data) {
  const Home& home = *static_cast<Home*>(data);
  JSCContext* context = jsc_context_get_current();
  if (!usable_strings({command, headers, args}) || !jsc_value_is_function(done)) {
    jsc_context_throw(context, "post(command, headers, args, done)");
    return;
  }
  std::unique_ptr<char, CharFree> name(jsc_value_to_string(command));
  std::unique_ptr<char, CharFree> header_text(jsc_value_to_string(headers));
  std::unique_ptr<char, CharFree> arg_text(jsc_value_to_string(args));
  if (std::strlen(arg_text.get()) > wire::kMaxBody) {
    jsc_context_throw(context, "IPC call refused: the body is too large");
    return;
  }
  std::string origin = caller_origin(home);
  GVariant* params = g_variant_new(wire::kPostFormat, name.get(), origin.c_str(), header_text.get(),
                                   arg_text.get());
  if (!send(home, done, wire::kPostMessage, params, nullptr))
    jsc_context_throw(context, "IPC call failed: the page is gone");
}

void js_take(JSCValue* headers, JSCValue* ticket, JSCValue* done, gpointer data) {
  const Home& home = *static_cast<Home*>(data);
  JSCContext* context = jsc_context_get_current();
  if (!usable_strings({headers, ticket}) || !jsc_value_is_function(done)) {
    jsc_context_throw(context, "take(headers, ticket, done)");
    return;
  }
  std::unique_ptr<char, CharFree> header_text(jsc_value_to_string(headers));
  std::unique_ptr<char, CharFree> token(jsc_value_to_string(ticket));
  std::string origin = caller_origin(home);
  GVariant* params =
      g_variant_new(wire::kTakeFormat, origin.c_str(), header_text.get(), token.get());
  if (!send(home, done, wire::kTakeMessage, params, nullptr))
    jsc_context_throw(context, "IPC call failed: the page is gone");
}

// A channel or event message from the host, for the document the page's bridge named. Passed as
// a value to the bridge's function: a script per message would be one more program for the
// engine to compile and keep.
gboolean on_page_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (std::string_view(webkit_user_message_get_name(message)) != wire::kDeliverMessage)
    return FALSE;
  GVariant* params = webkit_user_message_get_parameters(message);
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE(wire::kDeliverFormat))) return TRUE;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  WebKitFrame* frame = webkit_web_page_get_main_frame(page);
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (!frame || origin_of(webkit_frame_get_uri(frame)) != wire::kPageOrigin) return TRUE;
  const char* name = nullptr;
  guint32 channel = 0;
  const char* text = nullptr;
  g_variant_get(params, "(&su&s)", &name, &channel, &text);
  Ref<JSCContext> context(webkit_frame_get_js_context(frame));
  Ref<JSCValue> global(jsc_context_get_global_object(context.get()));
  Ref<JSCValue> deliver(jsc_value_object_get_property(global.get(), wire::kDeliverGlobal));
  if (!jsc_value_is_function(deliver.get())) return TRUE;
  Ref<JSCValue> result(jsc_value_function_call(deliver.get(), G_TYPE_STRING, name, G_TYPE_UINT,
                                               channel, G_TYPE_STRING, text, G_TYPE_NONE));
  // The bridge's function keeps what a channel throws to itself.
  if (jsc_context_get_exception(context.get())) jsc_context_clear_exception(context.get());
  vexo::extension::note_delivery(the_extension, page);
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message), nullptr);
}

void free_home(gpointer data) { std::unique_ptr<Home>(static_cast<Home*>(data)); }

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer) {
  // Frames inside the page, and documents of any other origin, never see the functions.
  if (!webkit_frame_is_main_frame(frame)) return;
  if (origin_of(webkit_frame_get_uri(frame)) != wire::kPageOrigin) return;
  Ref<JSCContext> context(webkit_frame_get_js_context_for_script_world(frame, world));
  Home home{webkit_web_page_get_id(page), world};

  Ref<JSCValue> call(jsc_value_new_function(
      context.get(), "call", G_CALLBACK(js_call), std::make_unique<Home>(home).release(), free_home,
      G_TYPE_NONE, 4, JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE));
  Ref<JSCValue> post(jsc_value_new_function(
      context.get(), "post", G_CALLBACK(js_post), std::make_unique<Home>(home).release(), free_home,
      G_TYPE_NONE, 4, JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE));
  Ref<JSCValue> take(jsc_value_new_function(
      context.get(), "take", G_CALLBACK(js_take), std::make_unique<Home>(home).release(), free_home,
      G_TYPE_NONE, 3, JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE));
  Ref<JSCValue> functions(jsc_value_new_object(context.get(), nullptr, nullptr));
  jsc_value_object_set_property(functions.get(), "call", call.get());
  jsc_value_object_set_property(functions.get(), "post", post.get());
  jsc_value_object_set_property(functions.get(), "take", take.get());
  Ref<JSCValue> global(jsc_context_get_global_object(context.get()));
  // Configurable, so that the bridge can take it off the page before any page script runs.
  jsc_value_object_define_property_data(global.get(), wire::kPageGlobal,
                                        JSC_VALUE_PROPERTY_CONFIGURABLE, functions.get());
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  the_extension = extension;
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  // Tells the host the extension is in place; without this it says so and keeps to the scheme.
  webkit_web_extension_send_message_to_context(
      extension, webkit_user_message_new(wire::kReadyMessage, nullptr), nullptr, nullptr, nullptr);
}
