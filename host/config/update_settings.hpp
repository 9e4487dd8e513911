#pragma once
// The updater's settings as this build was made with them (host/cmake/updates.cmake): a
// release build names the product's manifest and release key; a development build names the
// development server on this machine, its build-time key, and the authority that certified it.
#include <string_view>

namespace vexo::config {

struct UpdateBuildSettings {
  std::string_view channel;   // "development" or "release"
  std::string_view endpoint;  // the update manifest, https
  std::string_view pubkey;    // base64 of a minisign public-key file
  // PEM of an authority the program trusts beyond the embedded roots; empty in a release build.
  std::string_view trust_root_pem;
};

const UpdateBuildSettings& update_build_settings();

}  // namespace vexo::config
