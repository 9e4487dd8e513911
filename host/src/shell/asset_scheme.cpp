/*
 * Answers page requests from the embedded table: the look-up and the headers come first, the
 * brotli stream is unpacked on the blocking pool, and the answer is given from a task on the main
 * queue. A shared reference keeps the request alive along the way, and a failure at the look-up or
 * the unpacking becomes a failed request.
 */
#include "shell/asset_scheme.hpp"

#include <memory>

#include "fault/contain.hpp"
#include "runtime/runtime.hpp"
#include "shell/asset_lookup.hpp"
#include "shell/brotli.hpp"
#include "shell/csp_header.hpp"
#include "shell/gobject_ptr.hpp"
#include "shell/main_queue.hpp"
#include "shell/scheme_response.hpp"
#include "shell/shell.hpp"

namespace vexo::shell {

namespace {

// A reference to the request that is only ever released on the main thread.
using RequestRef = std::shared_ptr<GObjectPtr<WebKitURISchemeRequest>>;

// Answers the request; true once it is handed to the blocking pool, which answers it then.
bool serve_asset(WebKitURISchemeRequest* request, Shell* shell) {
  const auto& table = *shell->config().assets;
  auto resolved =
      resolve_asset(table, decode_request_path(webkit_uri_scheme_request_get_path(request)));
  if (!resolved) {
    fail_scheme_request(request, G_IO_ERROR_NOT_FOUND, "not found");
    return false;
  }

  SchemeAnswer answer;
  answer.content_type = std::string(content_type_for(resolved->key));
  // The policy goes with HTML answers only. Its document hashes follow the key that answered, so a
  // route that falls back to /index.html gets the hashes of that document.
  if (is_html(resolved->key)) {
    answer.headers.emplace_back(
        "Content-Security-Policy",
        csp_header(shell->config().content_security_policy, table.global_script_hashes,
                   shell->launch_script_hashes(), table.hashes_for_document(resolved->key)));
  }

  auto ref = std::make_shared<GObjectPtr<WebKitURISchemeRequest>>(retain(request));
  // A bare pointer into the table goes to the pool, so the table's entries must outlive the task.
  const EmbeddedAsset* entry = resolved->entry;
  runtime().spawn_blocking([ref = std::move(ref), entry, answer = std::move(answer)]() mutable {
    Result<std::string> bytes = fail("the asset could not be read");
    // A fault while unpacking becomes the error text, so the task below is still posted and the
    // request does not stay unanswered.
    if (auto failure = contain("reading the asset " + std::string(entry->path),
                               [&] { bytes = brotli_decompress(entry->compressed, entry->size); }))
      bytes = fail(*failure);
    // The posted task holds the only reference from here on.
    MainQueue::instance().post(
        [ref = std::move(ref), bytes = std::move(bytes), answer = std::move(answer)]() mutable {
          if (!bytes) {
            fail_scheme_request(ref->get(), G_IO_ERROR_FAILED, bytes.error());
            return;
          }
          answer.body = std::move(bytes).value();
          finish_scheme_request(ref->get(), std::move(answer));
        });
  });
  return true;
}

}  // namespace

void handle_asset_request(WebKitURISchemeRequest* request, gpointer data) {
  bool handed_over = false;
  auto failure = contain("an asset request",
                         [&] { handed_over = serve_asset(request, static_cast<Shell*>(data)); });
  // After the hand-over the posted task answers; failing the request here as well would answer it
  // twice.
  if (failure && !handed_over) fail_scheme_request(request, G_IO_ERROR_FAILED, *failure);
}

}  // namespace vexo::shell
