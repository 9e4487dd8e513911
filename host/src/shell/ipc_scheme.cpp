#include "shell/ipc_scheme.hpp"

#include <libsoup/soup.h>

#include <algorithm>
#include <memory>

#include "command/dispatcher.hpp"
#include "fault/contain.hpp"
#include "net/http/body_buffer.hpp"
#include "shell/bridge_messages.hpp"
#include "shell/gobject_ptr.hpp"
#include "shell/ipc_answer.hpp"
#include "shell/ipc_call.hpp"
#include "shell/main_queue.hpp"
#include "shell/scheme_response.hpp"
#include "shell/shell.hpp"

namespace vexo::shell {

namespace {

// The body is read straight into the call's bytes, without a bounce buffer. Each read asks for
// twice the last, from a size that suits the small JSON calls up to one that leaves a large
// upload a few dozen trips through the main loop, where reads of 64 KiB took 1,600 for 100 MiB.
constexpr std::size_t kFirstRead = 64 * 1024;
constexpr std::size_t kLargestRead = 8 * 1024 * 1024;

Headers request_headers(WebKitURISchemeRequest* request) {
  Headers headers;
  SoupMessageHeaders* soup = webkit_uri_scheme_request_get_http_headers(request);
  if (!soup) return headers;
  soup_message_headers_foreach(
      soup,
      [](const char* name, const char* value, gpointer data) {
        GCharPtr lower(g_ascii_strdown(name, -1));
        static_cast<Headers*>(data)->emplace_back(lower.get(), value);
      },
      &headers);
  return headers;
}

void answer_preflight(WebKitURISchemeRequest* request, const Headers& headers) {
  SchemeAnswer answer = ipc_empty_answer(204);
  answer.headers.emplace_back("Access-Control-Allow-Methods", "POST");
  const std::string* asked = find_header(headers, "access-control-request-headers");
  answer.headers.emplace_back("Access-Control-Allow-Headers",
                              asked ? *asked : std::string("content-type"));
  answer.headers.emplace_back("Access-Control-Max-Age", "600");
  finish_scheme_request(request, std::move(answer));
}

// One call whose body is still being read.
struct PendingCall {
  Shell* shell = nullptr;
  GObjectPtr<WebKitURISchemeRequest> request;
  GObjectPtr<GInputStream> body;
  std::string name;
  std::string page;
  Headers headers;
  std::uint64_t generation = 0;
  // The body so far; while a read is under way, `filled` bytes of it are the body and the rest
  // is room the read writes into.
  std::string bytes;
  std::size_t filled = 0;
  std::size_t next_read = kFirstRead;
};

// Whether the request has been handed on (to an asynchronous read, or to the call's
// responder), after which only that side finishes it.
struct HandOver {
  bool done = false;
};

void dispatch(std::unique_ptr<PendingCall> pending, HandOver& hand_over) {
  Shell& shell = *pending->shell;
  const std::string* type = find_header(pending->headers, "content-type");
  auto args =
      command_args(type ? *type : "application/json", std::move(pending->bytes), pending->headers);
  if (!args) {
    finish_scheme_request(pending->request.get(), ipc_text_answer(400, args.error()));
    return;
  }

  // The answer may come from any thread; it is carried out on the main thread, and only
  // while the document that asked is still the one shown.
  auto request = std::make_shared<GObjectPtr<WebKitURISchemeRequest>>(std::move(pending->request));
  hand_over.done = true;
  auto link = shell.page_link();
  std::uint64_t generation = pending->generation;
  HoldingPlace place = holding_place(shell, pending->headers);
  Responder responder([request, link, generation, name = pending->name,
                       place = std::move(place)](Answer answer) mutable {
    // A large byte answer is left for the bridge to take as shared memory: the engine would
    // read it from the scheme 8 KiB at a time.
    if (is_held(place, answer)) {
      hold_large_answer(place, answer,
                        [request = std::move(request), link, generation](SchemeAnswer out) {
                          if (!link->is_current(generation))
                            return fail_scheme_request(request->get(), G_IO_ERROR_CANCELLED,
                                                       "the page has reloaded");
                          finish_scheme_request(request->get(), std::move(out));
                        });
      return;
    }
    MainQueue::instance().post([request = std::move(request), link, generation,
                                name = std::move(name), answer = std::move(answer)]() mutable {
      if (!link->is_current(generation)) {
        fail_scheme_request(request->get(), G_IO_ERROR_CANCELLED, "the page has reloaded");
        return;
      }
      SchemeAnswer out;
      if (auto failure = contain("the answer of command " + name,
                                 [&] { out = ipc_answer(std::move(answer)); }))
        out = ipc_text_answer(500, command_failed(name, *failure));
      finish_scheme_request(request->get(), std::move(out));
    });
  });

  CommandCall call;
  call.name = std::move(pending->name);
  call.args = std::move(args).value();
  call.responder = std::move(responder);
  call.channels = channel_resolver(link, generation, std::move(pending->page));
  shell.route(std::move(call));
}

void read_more(std::unique_ptr<PendingCall> pending, HandOver& hand_over);

void continue_read(std::unique_ptr<PendingCall> pending, gssize n, const GError* error,
                   HandOver& hand_over) {
  if (n < 0) {
    finish_scheme_request(
        pending->request.get(),
        ipc_text_answer(400, std::string("IPC call refused: cannot read its body: ") +
                                 (error ? error->message : "unknown error")));
    return;
  }
  pending->filled += std::size_t(n);
  if (n == 0) {
    pending->bytes.resize(pending->filled);
    dispatch(std::move(pending), hand_over);
    return;
  }
  if (pending->filled > kMaxCallBody) {
    finish_scheme_request(pending->request.get(),
                          ipc_text_answer(413, "IPC call refused: the body is too large"));
    return;
  }
  read_more(std::move(pending), hand_over);
}

// An exception on the way to the call's hand-over answers this request and nothing else.
void fail_unless_handed_over(WebKitURISchemeRequest* request, const HandOver& hand_over,
                             const std::optional<std::string>& failure) {
  if (failure && !hand_over.done)
    finish_scheme_request(request, ipc_text_answer(500, "IPC call failed: " + *failure));
}

void chunk_read(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingCall> pending(static_cast<PendingCall*>(data));
  GObjectPtr<WebKitURISchemeRequest> request = retain(pending->request.get());
  HandOver hand_over;
  auto failure = contain("reading an IPC call", [&] {
    GError* raw = nullptr;
    gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &raw);
    GErrorPtr error(raw);
    continue_read(std::move(pending), n, error.get(), hand_over);
  });
  fail_unless_handed_over(request.get(), hand_over, failure);
}

void read_more(std::unique_ptr<PendingCall> pending, HandOver& hand_over) {
  // Room already there is used first; the string grows only once it is full.
  std::size_t spare = pending->bytes.capacity() - pending->filled;
  std::size_t room = spare > 0 ? std::min(pending->next_read, spare) : pending->next_read;
  // One byte past the limit is enough to know a body is too large.
  room = std::min(room, kMaxCallBody + 1 - pending->filled);
  pending->next_read = std::min(pending->next_read * 2, kLargestRead);
  pending->bytes.resize(pending->filled + room);
  hand_over.done = true;
  GInputStream* stream = pending->body.get();
  void* buffer = pending->bytes.data() + pending->filled;
  g_input_stream_read_async(stream, buffer, room, G_PRIORITY_DEFAULT, nullptr, chunk_read,
                            pending.release());
}

void handle_checked(WebKitURISchemeRequest* request, Shell* shell, HandOver& hand_over) {
  Headers headers = request_headers(request);
  std::string method = webkit_uri_scheme_request_get_http_method(request)
                           ? webkit_uri_scheme_request_get_http_method(request)
                           : "GET";
  if (method == "OPTIONS") {
    answer_preflight(request, headers);
    return;
  }

  const std::string* key = find_header(headers, kKeyHeader);
  const std::string* origin = find_header(headers, "origin");
  const char* document = webkit_web_view_get_uri(shell->web_view());
  CallerFacts caller{key ? std::string_view(*key) : std::string_view(),
                     origin ? std::string_view(*origin) : std::string_view(),
                     document ? std::string_view(document) : std::string_view()};
  if (webkit_uri_scheme_request_get_web_view(request) != shell->web_view())
    caller.document_uri = {};
  CallerVerdict verdict = check_caller(shell->key(), caller);
  if (verdict != CallerVerdict::accepted) {
    finish_scheme_request(request, ipc_text_answer(403, refusal_text(verdict)));
    return;
  }
  if (method != "POST") {
    finish_scheme_request(request, ipc_text_answer(405, "IPC call refused: only POST is accepted"));
    return;
  }
  auto name = command_from_path(webkit_uri_scheme_request_get_path(request)
                                    ? webkit_uri_scheme_request_get_path(request)
                                    : "");
  if (!name) {
    finish_scheme_request(request, ipc_text_answer(400, "IPC call refused: no command named"));
    return;
  }

  auto pending = std::make_unique<PendingCall>();
  pending->shell = shell;
  pending->request = retain(request);
  pending->name = std::move(*name);
  const std::string* page = find_header(headers, kPageHeader);
  pending->page = page ? *page : std::string();
  pending->headers = std::move(headers);
  pending->generation = shell->page_link()->generation();
  if (GInputStream* body = webkit_uri_scheme_request_get_http_body(request)) {
    pending->body = adopt(body);
    // The engine does not hand on a body's length; the bridge names it, so the bytes get their
    // room once, where growing a string copies all read so far and for a moment holds it twice.
    // Large room is backed by huge pages where the kernel offers them: filled 4 KiB at a time,
    // a fresh 100 MiB took some 25,000 page faults, about half the time of reading the body.
    http_body::presize(
        pending->bytes,
        std::max(announced_body_room(pending->headers).value_or(kFirstRead), kFirstRead));
    read_more(std::move(pending), hand_over);
  } else {
    dispatch(std::move(pending), hand_over);
  }
}

}  // namespace

void handle_ipc_request(WebKitURISchemeRequest* request, gpointer data) {
  HandOver hand_over;
  auto failure = contain("an IPC call",
                         [&] { handle_checked(request, static_cast<Shell*>(data), hand_over); });
  fail_unless_handed_over(request, hand_over, failure);
}

}  // namespace vexo::shell
