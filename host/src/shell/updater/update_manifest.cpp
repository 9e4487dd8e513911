/*
 * Reads an update manifest and picks out the URL and signature for one platform.
 * parse_update_manifest checks the common members and keeps the platform entries as they came.
 * manifest_artefact checks an entry only when its target is asked for, so a broken entry for
 * another platform does not stop the update. The signature is decoded here but not verified.
 */
#include "shell/updater/update_manifest.hpp"

#include "net/http/http_url.hpp"
#include "shell/updater/minisign.hpp"

namespace vexo::shell {

namespace {

constexpr const char* kNotManifest = "the update manifest is not valid: ";

// A missing member and a null one both give an empty optional; any other value that is not text is
// an error. The outer Result thus says whether the manifest is valid, the inner optional whether
// the text is there.
Result<std::optional<std::string>> optional_text(const nlohmann::json& object, const char* name) {
  auto found = object.find(name);
  if (found == object.end() || found->is_null()) return std::optional<std::string>{};
  if (!found->is_string()) return fail(std::string(kNotManifest) + "\"" + name + "\" is not text");
  return std::optional<std::string>(found->get<std::string>());
}

}  // namespace

Result<UpdateManifest> parse_update_manifest(std::string_view body) {
  UpdateManifest manifest;
  // The false turns exceptions off, so malformed text gives a discarded value, which is tested
  // next. raw keeps the whole document, including members that are not read here.
  manifest.raw = nlohmann::json::parse(body, nullptr, false);
  if (manifest.raw.is_discarded() || !manifest.raw.is_object())
    return fail(std::string(kNotManifest) + "not a JSON object");
  const auto& object = manifest.raw;
  auto version = object.find("version");
  if (version == object.end() || !version->is_string() ||
      version->get_ref<const std::string&>().empty())
    return fail(std::string(kNotManifest) + "no \"version\"");
  manifest.version = version->get<std::string>();
  auto notes = optional_text(object, "notes");
  if (!notes) return fail(notes.error());
  manifest.notes = std::move(notes).value();
  auto date = optional_text(object, "pubDate");
  if (!date) return fail(date.error());
  manifest.pub_date = std::move(date).value();
  auto platforms = object.find("platforms");
  if (platforms == object.end() || !platforms->is_object())
    return fail(std::string(kNotManifest) + "no \"platforms\"");
  for (const auto& [name, entry] : platforms->items()) manifest.platforms.emplace(name, entry);
  return manifest;
}

Result<UpdateArtefact> manifest_artefact(const UpdateManifest& manifest, std::string_view target) {
  auto found = manifest.platforms.find(target);
  if (found == manifest.platforms.end())
    return fail("the update manifest has no entry for " + std::string(target));
  const nlohmann::json& entry = found->second;
  const std::string prefix = "the update manifest's entry for " + std::string(target) + " ";
  if (!entry.is_object()) return fail(prefix + "is not an object");
  auto url = entry.find("url");
  auto signature = entry.find("signature");
  if (url == entry.end() || !url->is_string()) return fail(prefix + "has no \"url\"");
  if (signature == entry.end() || !signature->is_string())
    return fail(prefix + "has no \"signature\"");
  // The parsed form of the URL is what goes into the result, so the URL that was checked is the
  // one handed on.
  auto parsed = http_url::check(url->get_ref<const std::string&>());
  if (!parsed) return fail(prefix + "has a URL that cannot be used: " + parsed.error());
  // The signature proves what the file is; TLS still keeps who fetches which version private.
  if (parsed->scheme != "https") return fail(prefix + "is not an https URL");
  // Only this layer of base64 is checked; whether the decoded text is a minisign signature is not
  // decided here.
  auto text = decode_base64(signature->get_ref<const std::string&>());
  if (!text) return fail(prefix + "has a signature that is not base64");
  return UpdateArtefact{std::move(parsed).value(), std::move(text).value()};
}

// "x86_64" gives "linux-x86_64". manifest_artefact finds an entry only when a name under
// "platforms" equals its target exactly.
std::string update_target(std::string_view machine) { return "linux-" + std::string(machine); }

}  // namespace vexo::shell
