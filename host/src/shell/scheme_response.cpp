/*
 * Turns a SchemeAnswer into a WebKit response, or a failure into a GIO error. The body is moved
 * rather than copied: a heap string passes from the answer to GBytes, which the input stream reads
 * and which frees it at the end.
 */
#include "shell/scheme_response.hpp"

#include <libsoup/soup.h>

#include <memory>

#include "shell/gobject_ptr.hpp"

namespace vexo::shell {

namespace {
// The temporary pointer takes the string back and deletes it at the end of the statement.
void free_string(gpointer text) { std::unique_ptr<std::string>(static_cast<std::string*>(text)); }
}  // namespace

void finish_scheme_request(WebKitURISchemeRequest* request, SchemeAnswer answer) {
  auto owned = std::make_unique<std::string>(std::move(answer.body));
  // Size and data are read before the call below, since release() empties `owned` and arguments
  // have no fixed order of evaluation.
  gsize size = owned->size();
  const char* data = owned->data();
  GBytes* bytes = g_bytes_new_with_free_func(data, size, free_string, owned.release());
  auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes));
  // The stream holds its own reference by now.
  g_bytes_unref(bytes);

  auto response = adopt(webkit_uri_scheme_response_new(stream.get(), gint64(size)));
  webkit_uri_scheme_response_set_status(response.get(), guint(answer.status), nullptr);
  if (!answer.content_type.empty())
    webkit_uri_scheme_response_set_content_type(response.get(), answer.content_type.c_str());
  // The engine exposes to the page only the headers given here, the type included.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers)
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  // Replacing instead of appending keeps a Content-Type among the answer's headers from appearing
  // twice.
  if (!answer.content_type.empty())
    soup_message_headers_replace(headers, "Content-Type", answer.content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes it over
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void fail_scheme_request(WebKitURISchemeRequest* request, int code, const std::string& message) {
  GErrorPtr error(g_error_new_literal(G_IO_ERROR, code, message.c_str()));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

}  // namespace vexo::shell
