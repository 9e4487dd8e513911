/*
 * Builds a new settings value per call, joining fixed values with the endpoint and key of this
 * build.
 */
#include "config/plugin_settings.hpp"

#include "config/update_settings.hpp"

namespace vexo::config {

PluginSettings plugin_settings() {
  PluginSettings settings;
  settings.deep_link_schemes = {"zurodere"};
  const UpdateBuildSettings& updates = update_build_settings();
  // Copied from a view into an owned string.
  settings.updater_endpoints = {std::string(updates.endpoint)};
  settings.updater_pubkey = std::string(updates.pubkey);
  settings.updater_windows_install_mode = "passive";
  return settings;
}

}  // namespace vexo::config
