/*
 * Picks the links out of a launch's arguments by URI scheme and remembers the latest batch that
 * had any.
 */
#include "shell/deep_links.hpp"

#include <glib.h>

#include "shell/gobject_ptr.hpp"

namespace vexo::shell {

std::vector<std::string> deep_link_urls(const std::vector<std::string>& args,
                                        const std::vector<std::string>& schemes) {
  std::vector<std::string> urls;
  for (const auto& arg : args) {
    GCharPtr scheme(g_uri_parse_scheme(arg.c_str()));
    // An argument that does not begin with a valid scheme, such as a plain option, gives null.
    if (!scheme) continue;
    for (const auto& wanted : schemes) {
      if (g_ascii_strcasecmp(scheme.get(), wanted.c_str()) == 0) {
        urls.push_back(arg);
        break;
      }
    }
  }
  return urls;
}

std::vector<std::string> DeepLinks::receive(const std::vector<std::string>& args) {
  auto urls = deep_link_urls(args, schemes_);
  // A launch without links leaves the earlier ones readable.
  if (!urls.empty()) current_ = urls;
  return urls;
}

}  // namespace vexo::shell
