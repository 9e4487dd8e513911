#include "shell/bridge_messages.hpp"

#include <gio/gunixfdlist.h>

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "command/bounded_json.hpp"
#include "command/dispatcher.hpp"
#include "fault/contain.hpp"
#include "net/http/body_buffer.hpp"
#include "runtime/runtime.hpp"
#include "shared_memory/sealed_file.hpp"
#include "shell/bridge_wire.hpp"
#include "shell/gobject_ptr.hpp"
#include "shell/ipc_answer.hpp"
#include "shell/large_bytes.hpp"
#include "shell/main_queue.hpp"
#include "shell/shell.hpp"

namespace vexo::shell {

static_assert(wire::kPageOrigin == kAppOrigin);
static_assert(wire::kMaxBody == kMaxCallBody);

namespace {

using shared_memory::UniqueFd;
using MessagePtr = std::shared_ptr<GObjectPtr<WebKitUserMessage>>;

bool is_bytes_type(std::string_view type) { return type.starts_with(wire::kBytesType); }

// Main thread. Answers one message of the extension; a file goes along when there is one.
void reply(WebKitUserMessage* message, const SchemeAnswer& answer, UniqueFd fd = {},
           std::size_t shared_size = 0) {
  GUnixFDList* fds = nullptr;
  gint32 handle = -1;
  std::string_view inline_body = answer.body;
  if (fd.valid()) {
    fds = g_unix_fd_list_new();
    handle = g_unix_fd_list_append(fds, fd.get(), nullptr);
    inline_body = {};
  }
  GVariant* body =
      g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, inline_body.data(), inline_body.size(), 1);
  GVariant* params =
      g_variant_new(wire::kReplyValues, guint32(answer.status), answer.content_type.c_str(), body,
                    guint64(handle >= 0 ? shared_size : 0), handle);
  WebKitUserMessage* out =
      fds ? webkit_user_message_new_with_fd_list(webkit_user_message_get_name(message), params, fds)
          : webkit_user_message_new(webkit_user_message_get_name(message), params);
  if (fds) g_object_unref(fds);
  webkit_user_message_send_reply(message, out);
}

void reply_text(WebKitUserMessage* message, int status, std::string text) {
  reply(message, ipc_text_answer(status, std::move(text)));
}

// Main thread, once the answer's memory file is there (or could not be had).
void finish_reply(const MessagePtr& message, const std::shared_ptr<PageLink>& link,
                  std::uint64_t generation, SchemeAnswer answer, UniqueFd fd) {
  if (!message->get()) return;
  if (!link->is_current(generation)) {
    // Nobody reads it; the extension drops a reply for a document that is gone.
    reply_text(message->get(), 410, "the page has reloaded");
  } else {
    std::size_t size = answer.body.size();
    if (fd.valid()) answer.body.clear();
    reply(message->get(), answer, std::move(fd), size);
  }
  // Released here, on the main thread, whichever thread lets the responder go.
  message->reset();
}

// Any thread: the answer of a call that came as a message goes back as one, its bytes from the
// threshold on as a memory file sealed off the main thread.
Responder message_responder(MessagePtr message, std::shared_ptr<PageLink> link,
                            std::uint64_t generation, std::string name, std::size_t from) {
  return Responder([message, link, generation, name = std::move(name), from](Answer answer) {
    SchemeAnswer out;
    if (auto failure =
            contain("the answer of command " + name, [&] { out = ipc_answer(std::move(answer)); }))
      out = ipc_text_answer(500, command_failed(name, *failure));
    if (from > 0 && out.body.size() >= from && is_bytes_type(out.content_type)) {
      runtime().spawn_blocking([message, link, generation, out = std::move(out)]() mutable {
        auto sealed = shared_memory::seal_copy(out.body);
        // The main queue's tasks are copied; the file travels shared.
        auto fd = std::make_shared<UniqueFd>(sealed ? std::move(sealed).value() : UniqueFd());
        MainQueue::instance().post(
            [message = std::move(message), link, generation, out = std::move(out), fd]() mutable {
              finish_reply(message, link, generation, std::move(out), std::move(*fd));
            });
      });
      return;
    }
    MainQueue::instance().post([message, link, generation, out = std::move(out)]() mutable {
      finish_reply(message, link, generation, std::move(out), {});
    });
  });
}

// The headers the bridge sent, as the scheme would have them: names lower-case, text values
// only. The origin is the extension's to say, never the page's.
Result<Headers> headers_from(const char* text) {
  auto parsed = read_bounded_json(text, 2);
  if (parsed.refusal || !parsed.value.is_object())
    return fail("IPC call refused: the headers are not a JSON object");
  Headers headers;
  for (const auto& [name, value] : parsed.value.items()) {
    if (!value.is_string()) continue;
    GCharPtr lower(g_ascii_strdown(name.c_str(), -1));
    if (std::string_view(lower.get()) == "origin") continue;
    headers.emplace_back(lower.get(), value.get<std::string>());
  }
  return headers;
}

// The same checks as a scheme call's, in the same order.
CallerVerdict check_message(Shell& shell, const Headers& headers, const char* origin) {
  const std::string* key = find_header(headers, kKeyHeader);
  const char* document = webkit_web_view_get_uri(shell.web_view());
  CallerFacts caller{key ? std::string_view(*key) : std::string_view(), origin,
                     document ? std::string_view(document) : std::string_view()};
  return check_caller(shell.key(), caller);
}

// The message's headers once its caller is accepted; otherwise the message is answered with
// the refusal and there are none.
std::optional<Headers> accepted_headers(Shell& shell, WebKitUserMessage* message,
                                        const char* origin, const char* header_text) {
  auto headers = headers_from(header_text);
  if (!headers) {
    reply_text(message, 400, headers.error());
    return std::nullopt;
  }
  CallerVerdict verdict = check_message(shell, *headers, origin);
  if (verdict != CallerVerdict::accepted) {
    reply_text(message, 403, refusal_text(verdict));
    return std::nullopt;
  }
  return std::move(*headers);
}

void route_message_call(Shell& shell, const MessagePtr& message, std::string name, Headers headers,
                        std::string body, std::uint64_t generation) {
  auto link = shell.page_link();
  if (!link->is_current(generation)) {
    reply_text(message->get(), 410, "the page has reloaded");
    return;
  }
  const std::string* type = find_header(headers, "content-type");
  auto args = command_args(type ? *type : "application/json", std::move(body), headers);
  if (!args) {
    reply_text(message->get(), 400, args.error());
    return;
  }
  const std::string* page = find_header(headers, kPageHeader);
  CommandCall call;
  call.name = name;
  call.args = std::move(args).value();
  call.responder =
      message_responder(message, link, generation, std::move(name), shell.large_bytes().from());
  call.channels = channel_resolver(link, generation, page ? *page : std::string());
  shell.route(std::move(call));
}

// The message's descriptor at `handle`, taken out of it: the file goes once its bytes are read,
// not when the call is answered, which for an upload is after the whole transfer. Any others
// the message brought are closed.
UniqueFd take_fd(WebKitUserMessage* message, gint32 handle) {
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  if (!fds) return {};
  gint count = 0;
  gint* raw = g_unix_fd_list_steal_fds(fds, &count);
  UniqueFd chosen;
  for (gint i = 0; i < count; ++i) {
    UniqueFd each(raw[i]);
    if (i == handle) chosen = std::move(each);
  }
  g_free(raw);
  return chosen;
}

void on_call(Shell& shell, WebKitUserMessage* message) {
  GVariant* params = webkit_user_message_get_parameters(message);
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE(wire::kCallFormat)))
    return reply_text(message, 400, "IPC call refused: the call is not understood");
  const char* command = nullptr;
  const char* origin = nullptr;
  const char* header_text = nullptr;
  guint64 size = 0;
  gint32 handle = -1;
  g_variant_get(params, "(&s&s&sth)", &command, &origin, &header_text, &size, &handle);
  auto headers = accepted_headers(shell, message, origin, header_text);
  if (!headers) return;
  if (!*command) return reply_text(message, 400, "IPC call refused: no command named");

  auto held = std::make_shared<GObjectPtr<WebKitUserMessage>>(retain(message));
  std::uint64_t generation = shell.page_link()->generation();
  if (handle < 0) {
    route_message_call(shell, held, command, std::move(*headers), {}, generation);
    return;
  }
  // Only a file that cannot change any more, of the size announced and within the cap, is
  // read; anything else the web process passes is refused unread.
  UniqueFd fd = take_fd(message, handle);
  if (!fd.valid()) return reply_text(message, 400, "IPC call refused: the body did not arrive");
  auto checked = shared_memory::checked_size(fd.get(), std::size_t(size), kMaxCallBody);
  if (!checked) return reply_text(message, 400, "IPC call refused: " + checked.error());

  // Read off the main thread, into room made once; the call goes on from the main thread.
  Shell* shell_ptr = &shell;
  runtime().spawn_blocking([shell_ptr, held, generation, name = std::string(command),
                            headers = std::move(*headers), fd = std::move(fd),
                            length = *checked]() mutable {
    std::string body;
    http_body::presize(body, length);
    body.resize(length);
    auto read = shared_memory::read_all(fd.get(), body.data(), length);
    fd = UniqueFd();
    MainQueue::instance().post([shell_ptr, held = std::move(held), generation,
                                name = std::move(name), headers = std::move(headers),
                                body = std::move(body), read = std::move(read)]() mutable {
      if (!read) return reply_text(held->get(), 400, "IPC call refused: " + read.error());
      route_message_call(*shell_ptr, held, std::move(name), std::move(headers), std::move(body),
                         generation);
    });
  });
}

// Routed at once on the main thread: posts reach the dispatcher in the order the page made
// them, which the socket's writes rely on.
void on_post(Shell& shell, WebKitUserMessage* message) {
  GVariant* params = webkit_user_message_get_parameters(message);
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE(wire::kPostFormat)))
    return reply_text(message, 400, "IPC call refused: the call is not understood");
  const char* command = nullptr;
  const char* origin = nullptr;
  const char* header_text = nullptr;
  const char* args = nullptr;
  g_variant_get(params, "(&s&s&s&s)", &command, &origin, &header_text, &args);
  auto headers = accepted_headers(shell, message, origin, header_text);
  if (!headers) return;
  if (!*command) return reply_text(message, 400, "IPC call refused: no command named");
  if (std::strlen(args) > kMaxCallBody)
    return reply_text(message, 400, "IPC call refused: the body is too large");
  // The arguments are JSON whatever the headers say: bytes never travel this way.
  std::erase_if(*headers, [](const auto& header) { return header.first == "content-type"; });
  headers->emplace_back("content-type", "application/json");
  auto held = std::make_shared<GObjectPtr<WebKitUserMessage>>(retain(message));
  route_message_call(shell, held, command, std::move(*headers), args,
                     shell.page_link()->generation());
}

void on_take(Shell& shell, WebKitUserMessage* message) {
  GVariant* params = webkit_user_message_get_parameters(message);
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE(wire::kTakeFormat)))
    return reply_text(message, 400, "IPC call refused: the call is not understood");
  const char* origin = nullptr;
  const char* header_text = nullptr;
  const char* ticket = nullptr;
  g_variant_get(params, "(&s&s&s)", &origin, &header_text, &ticket);
  auto headers = accepted_headers(shell, message, origin, header_text);
  if (!headers) return;
  auto bytes = shell.large_bytes().held->take(ticket, shell.page_link()->generation(),
                                              HeldAnswers::Clock::now());
  if (!bytes) return reply_text(message, 410, "IPC call refused: no bytes are held for it");
  SchemeAnswer answer = ipc_answer(BytesAnswer{});
  reply(message, answer, std::move(bytes->fd), bytes->size);
}

gboolean on_view_message(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  std::string_view name = webkit_user_message_get_name(message);
  bool ours =
      name == wire::kCallMessage || name == wire::kPostMessage || name == wire::kTakeMessage;
  if (!ours) return FALSE;
  // A fault on the way answers this message and nothing else.
  auto failure = contain("a call through the extension", [&] {
    if (name == wire::kCallMessage)
      on_call(*shell, message);
    else if (name == wire::kPostMessage)
      on_post(*shell, message);
    else
      on_take(*shell, message);
  });
  if (failure) reply_text(message, 500, "IPC call failed: " + *failure);
  return TRUE;
}

gboolean on_context_message(WebKitWebContext*, WebKitUserMessage* message, gpointer data) {
  if (std::string_view(webkit_user_message_get_name(message)) != wire::kReadyMessage) return FALSE;
  static_cast<Shell*>(data)->large_bytes().ready = true;
  return TRUE;
}

void free_weak_held(gpointer data) {
  std::unique_ptr<std::weak_ptr<HeldAnswers>>(static_cast<std::weak_ptr<HeldAnswers>*>(data));
}

gboolean expire_held(gpointer data) {
  if (auto held = static_cast<std::weak_ptr<HeldAnswers>*>(data)->lock())
    held->expire(HeldAnswers::Clock::now());
  return G_SOURCE_REMOVE;
}

// A ticket the page never takes goes when its time is up, whatever else happens meanwhile.
void expire_later(const std::shared_ptr<HeldAnswers>& held) {
  auto seconds = guint(HeldAnswers::kHoldFor.count() + 1);
  g_timeout_add_seconds_full(G_PRIORITY_DEFAULT, seconds, expire_held,
                             std::make_unique<std::weak_ptr<HeldAnswers>>(held).release(),
                             free_weak_held);
}

}  // namespace

void set_up_large_bytes(Shell& shell, WebKitWebContext* context) {
  const std::string& folder = shell.large_bytes().extension_dir;
  if (folder.empty()) return;
  webkit_web_context_set_web_extensions_directory(context, folder.c_str());
  webkit_web_context_add_path_to_sandbox(context, folder.c_str(), TRUE);
  g_signal_connect(context, "user-message-received", G_CALLBACK(on_context_message), &shell);
}

void listen_for_large_bytes(Shell& shell, WebKitWebView* view) {
  if (shell.large_bytes().extension_dir.empty()) return;
  g_signal_connect(view, "user-message-received", G_CALLBACK(on_view_message), &shell);
}

void large_bytes_page_loaded(Shell& shell) {
  LargeBytes& large = shell.large_bytes();
  if (large.extension_dir.empty() || large.ready) return;
  tell_fallback(large, "the web process extension in " + large.extension_dir + " did not load");
}

bool hand_over_through_extension(Shell& shell, WebKitWebView* view, const std::string& page,
                                 std::uint32_t channel, const std::string& message) {
  if (!view || !shell.large_bytes().ready) return false;
  if (!g_utf8_validate(page.data(), gssize(page.size()), nullptr) ||
      !g_utf8_validate(message.data(), gssize(message.size()), nullptr))
    return false;
  GVariant* params = g_variant_new(wire::kDeliverFormat, page.c_str(), channel, message.c_str());
  webkit_web_view_send_message_to_page(view, webkit_user_message_new(wire::kDeliverMessage, params),
                                       nullptr, nullptr, nullptr);
  return true;
}

HoldingPlace holding_place(Shell& shell, const Headers& call_headers) {
  HoldingPlace place;
  if (!find_header(call_headers, wire::kAcceptsHeader)) return place;
  place.held = shell.large_bytes().held;
  place.from = shell.large_bytes().from();
  place.link = shell.page_link();
  place.generation = place.link->generation();
  return place;
}

bool is_held(const HoldingPlace& place, const Answer& answer) {
  const auto* bytes = std::get_if<BytesAnswer>(&answer);
  return place.from > 0 && bytes && bytes->bytes.size() >= place.from;
}

void hold_large_answer(const HoldingPlace& place, Answer& answer,
                       std::function<void(SchemeAnswer)> finish) {
  auto* bytes = std::get_if<BytesAnswer>(&answer);
  if (!bytes) return;
  runtime().spawn_blocking(
      [place, bytes = std::move(bytes->bytes), finish = std::move(finish)]() mutable {
        auto sealed = std::make_shared<Result<UniqueFd>>(shared_memory::seal_copy(bytes));
        MainQueue::instance().post(
            [place, bytes = std::move(bytes), finish = std::move(finish), sealed]() mutable {
              auto held = place.held.lock();
              if (!held || !place.link->is_current(place.generation))
                return finish(ipc_answer(BytesAnswer{}));
              std::optional<std::string> ticket;
              if (*sealed) {
                std::size_t size = bytes.size();
                ticket = held->hold(place.generation, {std::move(*sealed).value(), size},
                                    HeldAnswers::Clock::now());
              }
              // Without a memory file or a ticket the bytes still reach the page, through the
              // scheme.
              if (!ticket) return finish(ipc_answer(BytesAnswer{std::move(bytes)}));
              bytes = std::string();
              expire_later(held);
              SchemeAnswer out = ipc_answer(BytesAnswer{std::move(*ticket)});
              out.content_type = std::string(wire::kTicketType);
              finish(std::move(out));
            });
      });
}

}  // namespace vexo::shell
