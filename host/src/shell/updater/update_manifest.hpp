#pragma once
// The update manifest the updater fetches (its format is written down in docs/updates.md):
//
//   {"version": "0.4.0", "notes": "…" or null, "pubDate": "2025-06-01T12:00:00Z" or null,
//    "platforms": {"linux-x86_64": {"url": "https://…", "signature": "<base64>"}, …}}
//
// "signature" is the base64 text of the artefact's minisign signature file. Members beyond
// these are ignored; "notes" and "pubDate" may be left out.
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "result.hpp"
#include "url/url.hpp"

namespace vexo::shell {

struct UpdateArtefact {
  Url url;                // https
  std::string signature;  // the signature file's text
};

struct UpdateManifest {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::map<std::string, nlohmann::json, std::less<>> platforms;
  nlohmann::json raw;
};

// The largest manifest read; a longer answer is refused.
inline constexpr std::size_t kManifestMaxBytes = 1u << 20;

Result<UpdateManifest> parse_update_manifest(std::string_view body);

// The entry for a target such as "linux-x86_64", checked: an https URL and a signature.
Result<UpdateArtefact> manifest_artefact(const UpdateManifest& manifest, std::string_view target);

// The target of this system: "linux-" and the machine name (uname), e.g. "linux-x86_64".
std::string update_target(std::string_view machine);

}  // namespace vexo::shell
