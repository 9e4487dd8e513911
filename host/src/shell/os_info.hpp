#pragma once
// What the page learns of the operating system: read once at start, offered synchronously on
// the bridge and through the os commands. The host name is deliberately not among them.
#include <nlohmann/json.hpp>
#include <string>

namespace vexo::shell {

struct OsInfo {
  std::string platform;  // "linux"
  std::string os_type;   // "linux"
  std::string family;    // "unix"
  std::string arch;      // uname machine, e.g. "x86_64"
  std::string version;   // os-release VERSION_ID, else the kernel release
  std::string locale;    // BCP 47, e.g. "ru-RU"; empty when the environment names none
  std::string exe_extension;

  nlohmann::json page_values() const;
};

OsInfo read_os_info();

// "ru_RU.UTF-8@euro" → "ru-RU"; "C" and "POSIX" → "".
std::string bcp47_from_posix_locale(std::string_view posix);

// VERSION_ID from the text of an os-release file; empty when absent.
std::string os_release_version(std::string_view os_release);

}  // namespace vexo::shell
