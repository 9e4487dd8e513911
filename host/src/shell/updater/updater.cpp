/*
 * Asks a server whether a newer version exists, then downloads the new program, checks its
 * signature and puts it in place of the installed one. Both jobs build an HTTP request, return at
 * once when the request is sent, and hand their result, or the first failure met, to the `done`
 * callback. The check yields a FoundUpdate, which the install step takes as its input;
 * UpdateHandles keeps such values under numeric ids in between. The handles and the installing
 * flag share one mutex, while a download shares its announced length between two callbacks.
 */
#include "shell/updater/updater.hpp"

#include <charconv>
#include <memory>

#include "net/http/http_client.hpp"
#include "net/http/http_url.hpp"
#include "net/http/reason_phrase.hpp"
#include "net/http/transfer_timeout.hpp"
#include "runtime/runtime.hpp"
#include "shell/updater/install_target.hpp"
#include "shell/updater/minisign.hpp"
#include "shell/updater/version_compare.hpp"

namespace vexo::shell {

namespace {

bool success(int status) { return status >= 200 && status <= 299; }

// Names are compared exactly, so the headers must carry lower-case names. The first match decides:
// if its value is unusable, later ones are not tried.
std::optional<std::uint64_t> content_length(const HttpHeaders& headers) {
  for (const auto& [name, value] : headers) {
    if (name != "content-length") continue;
    std::uint64_t length = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
    // The number must fill the whole value: "1024" gives 1024, while "1024x", an empty value or
    // one too large for 64 bits counts as no announcement.
    if (error == std::errc() && end == value.data() + value.size()) return length;
    return std::nullopt;
  }
  return std::nullopt;
}

// The length the answer head announced, for telling a cut-off download from a whole one.
struct DownloadProgress {
  // Written when the answer head arrives and read once the body is in; empty when no usable length
  // came.
  std::optional<std::uint64_t> announced;
};

}  // namespace

void check_for_update(HttpClient& client, const UpdaterSettings& settings,
                      std::chrono::milliseconds timeout,
                      std::function<void(Result<std::optional<FoundUpdate>>)> done) {
  auto url = http_url::check(settings.endpoint);
  if (!url) return done(fail("the update endpoint cannot be used: " + url.error()));
  HttpRequestSpec spec;
  spec.method = "GET";
  spec.url = std::move(url).value();
  spec.headers = {{"accept", "application/json"}};
  spec.timeout = timeout;
  spec.max_body_bytes = kManifestMaxBytes;
  spec.body_limit_text =
      "the update manifest is larger than " + std::to_string(kManifestMaxBytes) + " bytes";
  spec.read_body = success;
  // The settings are copied into the callback because the caller's reference may be gone by the
  // time the answer arrives.
  client.send(std::move(spec), [settings, done = std::move(done)](Result<HttpReply> reply) {
    if (!reply) return done(fail("the update check failed: " + reply.error()));
    // 204: the server has nothing to offer.
    if (reply->status == 204) return done(std::optional<FoundUpdate>{});
    if (!success(reply->status))
      return done(fail("the update check failed: " + status_failure_text(reply->status)));
    auto manifest = parse_update_manifest(reply->body);
    if (!manifest) return done(fail(manifest.error()));
    // Equal counts as nothing new: with 0.3.0 running, a manifest saying 0.3 compares as 0 and
    // ends here, while 0.10.0 against 0.9.3 gives 1 and goes on.
    if (compare_versions(manifest->version, settings.current_version) <= 0)
      return done(std::optional<FoundUpdate>{});
    // Looked up only once the version is known to be newer, so a manifest without an entry for
    // this system is no error while the program is up to date.
    auto artefact = manifest_artefact(*manifest, settings.target);
    if (!artefact) return done(fail(artefact.error()));
    // The values follow the member order of FoundUpdate; swapping two of the strings would still
    // compile.
    FoundUpdate update{
        settings.current_version, manifest->version,           manifest->notes,
        manifest->pub_date,       std::move(artefact).value(), std::move(manifest->raw)};
    done(std::optional<FoundUpdate>(std::move(update)));
  });
}

void download_and_install(HttpClient& client, const UpdaterSettings& settings, FoundUpdate update,
                          std::string installed, InstallEvents events,
                          std::function<void(Result<void>)> done) {
  // Everything that can be refused without the file is refused before it is fetched.
  auto key = parse_minisign_key_base64(settings.pubkey);
  if (!key) return done(fail(key.error()));
  auto signature = parse_minisign_signature(update.artefact.signature);
  if (!signature) return done(fail(signature.error()));
  if (auto replaceable = check_replaceable(installed); !replaceable)
    return done(fail(replaceable.error()));

  // Shared, because the head callback and the reply callback both use it after this function has
  // returned.
  auto progress = std::make_shared<DownloadProgress>();
  HttpRequestSpec spec;
  spec.method = "GET";
  spec.url = update.artefact.url;
  spec.timeout = kTransferTimeout;
  spec.max_body_bytes = kArtefactMaxBytes;
  spec.body_limit_text =
      "the update is larger than " + std::to_string(kArtefactMaxBytes) + " bytes";
  spec.read_body = success;
  spec.on_head = [progress, started = events.started](int, const HttpHeaders& headers) {
    progress->announced = content_length(headers);
    // Calling an empty std::function throws, so a handler the caller left out is skipped here, as
    // `finished` is below.
    if (started) started(progress->announced);
  };
  spec.on_body_chunk = events.progress;
  // The lambda is mutable so that `installed` and `done` can be moved on into the blocking task.
  client.send(std::move(spec), [progress, key = std::move(key).value(),
                                signature = std::move(signature).value(),
                                installed = std::move(installed), finished = events.finished,
                                done = std::move(done)](Result<HttpReply> reply) mutable {
    if (!reply) return done(fail("the update download failed: " + reply.error()));
    if (!success(reply->status))
      return done(fail("the update download failed: " + status_failure_text(reply->status)));
    // With 5000 bytes announced and 4096 received this reports "4096 of 5000 bytes". Without an
    // announced length the signature check is what catches a shortened file.
    if (progress->announced && *progress->announced != reply->body.size())
      return done(fail("the update download was cut short: " + std::to_string(reply->body.size()) +
                       " of " + std::to_string(*progress->announced) + " bytes"));
    // Tells only that the bytes have arrived; the signature check or the replacement can still
    // fail afterwards.
    if (finished) finished();
    // Hashing and writing a large file is blocking work.
    runtime().spawn_blocking([body = std::move(reply->body), key, signature,
                              installed = std::move(installed), done = std::move(done)] {
      // The bytes verified are the same in-memory bytes written below, so this must stay ahead of
      // the replacement.
      if (auto verified = verify_minisign(key, signature, body); !verified)
        return done(fail(verified.error()));
      done(replace_atomically(installed, body));
    });
  });
}

// Ids rise from 1 and the map is ordered by id, so its first entry is the oldest: adding id 9 to
// ids 1 to 8 drops id 1.
std::uint32_t UpdateHandles::add(FoundUpdate update) {
  std::lock_guard lock(mutex_);
  std::uint32_t id = next_++;
  updates_.emplace(id, std::move(update));
  while (updates_.size() > kKept) updates_.erase(updates_.begin());
  return id;
}

// Returns a copy, so the caller can use the update after the lock is released, even if the entry
// is dropped meanwhile.
std::optional<FoundUpdate> UpdateHandles::find(std::uint32_t id) const {
  std::lock_guard lock(mutex_);
  auto found = updates_.find(id);
  if (found == updates_.end()) return std::nullopt;
  return found->second;
}

void UpdateHandles::remove(std::uint32_t id) {
  std::lock_guard lock(mutex_);
  updates_.erase(id);
}

// Testing and setting the flag under one lock lets just one of two simultaneous callers get true.
// That caller must call end_install on success and on failure alike, or every later attempt is
// turned away.
bool UpdateHandles::begin_install() {
  std::lock_guard lock(mutex_);
  if (installing_) return false;
  installing_ = true;
  return true;
}

void UpdateHandles::end_install() {
  std::lock_guard lock(mutex_);
  installing_ = false;
}

}  // namespace vexo::shell
