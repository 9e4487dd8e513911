/*
 * Collects facts about the system from uname, the os-release text and GLib's language list, and
 * renders them as JSON for the page. The two parsers work on plain text alone, and read_os_info
 * feeds them.
 */
#include "shell/os_info.hpp"

#include <glib.h>
#include <sys/utsname.h>

#include <fstream>
#include <sstream>

namespace vexo::shell {

nlohmann::json OsInfo::page_values() const {
  return {
      {"platform", platform},
      {"version", version},
      {"family", family},
      {"arch", arch},
      {"locale", locale.empty() ? nlohmann::json(nullptr) : nlohmann::json(locale)},
      {"osType", os_type},
      {"exeExtension", exe_extension},
  };
}

std::string bcp47_from_posix_locale(std::string_view posix) {
  std::string_view name = posix;
  // Cuts at whichever of the two marks comes first, so "C.UTF-8" shrinks to "C" and counts as no
  // locale.
  if (auto at = name.find_first_of(".@"); at != std::string_view::npos) name = name.substr(0, at);
  if (name.empty() || name == "C" || name == "POSIX") return {};
  std::string tag(name);
  for (char& c : tag)
    if (c == '_') c = '-';
  return tag;
}

std::string os_release_version(std::string_view os_release) {
  std::istringstream lines{std::string(os_release)};
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.starts_with("VERSION_ID=")) continue;
    std::string value = line.substr(11);
    // The size test keeps a lone quote from serving as both its own opening and closing mark;
    // "24.04" in quotes gives 24.04.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    return value;
  }
  return {};
}

OsInfo read_os_info() {
  OsInfo info;
  info.platform = "linux";
  info.os_type = "linux";
  info.family = "unix";
  struct utsname names {};
  std::string kernel;
  if (uname(&names) == 0) {
    info.arch = names.machine;
    kernel = names.release;
  }
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::ifstream file(path);
    if (!file) continue;
    std::stringstream text;
    text << file.rdbuf();
    info.version = os_release_version(text.str());
    // A file that opens but has no VERSION_ID, or an empty one, does not end the search.
    if (!info.version.empty()) break;
  }
  // Stays empty when uname failed as well.
  if (info.version.empty()) info.version = kernel;
  const gchar* const* languages = g_get_language_names();
  info.locale = languages && languages[0] ? bcp47_from_posix_locale(languages[0]) : "";
  return info;
}

}  // namespace vexo::shell
