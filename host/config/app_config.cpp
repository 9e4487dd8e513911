/*
 * Gathers the compiled-in identity, window, policy and plugin settings into one heap object that
 * the caller owns.
 */
#include "config/app_config.hpp"

#include "config/app_identity.hpp"

namespace vexo::config {

std::unique_ptr<AppConfig> build_app_config(const shell::AssetTable& assets) {
  auto config = std::make_unique<AppConfig>();
  config->product_name = std::string(kProductName);
  config->version = std::string(kVersion);
  config->identifier = std::string(kIdentifier);
  config->package_name = std::string(kPackageName);
  config->authors = std::string(kAuthors);
  config->description = std::string(kDescription);
  config->window = main_window();
  config->content_security_policy = content_security_policy();
  config->page_dist_dir = "../dist";
  config->dev_url = "http://localhost:1420";
  config->bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                          "icons/icon.icns", "icons/icon.ico"};
  config->plugins = plugin_settings();
  // Only the address is stored, so the asset table must outlive the returned configuration; the
  // strings above are copies and carry no such condition.
  config->assets = &assets;
  return config;
}

}  // namespace vexo::config
