#include "config/plugin_settings.hpp"

namespace vexo::config {

PluginSettings plugin_settings() {
  PluginSettings settings;
  settings.deep_link_schemes = {"zurodere"};
  settings.updater_endpoints = {"https://updates.vexo.app/download/latest.json"};
  settings.updater_pubkey =
      "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQkFGMkU3RDlBNTZGNzA4MwpSV1NEY0crbDJlZn"
      "l1cG82QWdOU0JhVEt0NFM3TDY1d2RlaCtwWldQUEVTRmZXM01PdXpTMmd4Ywo=";
  settings.updater_windows_install_mode = "passive";
  return settings;
}

}  // namespace vexo::config
