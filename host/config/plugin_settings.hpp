#pragma once
// Settings of the shell's deep-link and update facilities.
#include <string>
#include <vector>

namespace vexo::config {

struct PluginSettings {
  std::vector<std::string> deep_link_schemes;
  std::vector<std::string> updater_endpoints;
  // The base64 text of a minisign public-key file; only the public half is ever built in.
  std::string updater_pubkey;
  std::string updater_windows_install_mode;
};

PluginSettings plugin_settings();

}  // namespace vexo::config
