#pragma once
// The built-in configuration the shell is built from. Compiled in; it never changes while
// the program runs and no file is read to obtain it.
#include <memory>
#include <string>
#include <vector>

#include "config/content_security_policy.hpp"
#include "config/plugin_settings.hpp"
#include "config/window_config.hpp"

namespace vexo::shell {
struct AssetTable;
}

namespace vexo::config {

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string package_name;
  std::string authors;
  std::string description;

  std::string page_dist_dir;  // relative to the host's source directory
  std::string dev_url;        // the development page server, for development builds only
  std::vector<std::string> bundle_icons;

  WindowConfig window;
  std::vector<CspDirective> content_security_policy;
  PluginSettings plugins;

  const shell::AssetTable* assets = nullptr;
};

std::unique_ptr<AppConfig> build_app_config(const shell::AssetTable& assets);

}  // namespace vexo::config
