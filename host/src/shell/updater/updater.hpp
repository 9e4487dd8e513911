#pragma once
// The shell's updater: finding an update in the manifest, and downloading, verifying and
// installing it. Both go through the application's own HTTP client (its TLS and its name
// resolver). Nothing is written until the whole download has been checked against the
// built-in public key; then the installed program is replaced in one rename.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "result.hpp"
#include "shell/updater/update_manifest.hpp"

namespace vexo {
class HttpClient;
}

namespace vexo::shell {

struct UpdaterSettings {
  std::string endpoint;         // the manifest's URL
  std::string pubkey;           // base64 of a minisign public-key file
  std::string current_version;  // this program's version
  std::string target;           // the manifest entry of this system, e.g. "linux-x86_64"
};

struct FoundUpdate {
  std::string current_version;
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> date;
  UpdateArtefact artefact;
  nlohmann::json raw;  // the manifest as fetched
};

// How long a check may take when the caller sets nothing, and the largest artefact accepted.
inline constexpr std::chrono::milliseconds kCheckTimeout{20000};
inline constexpr std::size_t kArtefactMaxBytes = std::size_t(1) << 30;

// Fetches the manifest; nothing when it offers no version newer than this one. `done` runs
// once, on a runtime worker.
void check_for_update(HttpClient& client, const UpdaterSettings& settings,
                      std::chrono::milliseconds timeout,
                      std::function<void(Result<std::optional<FoundUpdate>>)> done);

struct InstallEvents {
  // The answer head is in: the length it announced, if any (network thread).
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  // One received piece of the file (network thread).
  std::function<void(std::size_t chunk_length)> progress;
  // The whole file is in; checking and installing follow.
  std::function<void()> finished;
};

// Downloads the update's artefact into memory, verifies its signature and replaces
// `installed` with it. `done` runs once, on a runtime or blocking-pool thread.
void download_and_install(HttpClient& client, const UpdaterSettings& settings, FoundUpdate update,
                          std::string installed, InstallEvents events,
                          std::function<void(Result<void>)> done);

// The updates that checks found, kept for the page by id until it installs one. The page
// never releases a handle, and only its latest answer counts: the oldest go beyond kKept.
class UpdateHandles {
 public:
  static constexpr std::size_t kKept = 8;

  std::uint32_t add(FoundUpdate update);
  std::optional<FoundUpdate> find(std::uint32_t id) const;
  void remove(std::uint32_t id);
  // One installation at a time: false while another runs.
  bool begin_install();
  void end_install();

 private:
  mutable std::mutex mutex_;  // held for one lookup, insertion or removal
  std::map<std::uint32_t, FoundUpdate> updates_;
  std::uint32_t next_ = 1;
  bool installing_ = false;
};

}  // namespace vexo::shell
