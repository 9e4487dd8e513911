/*
 * Settles whether large bodies take the shared path and from what size. The environment variable
 * is read first, then the extension file is searched for, and a non-empty extension_dir is what
 * switches the path on; from() reports 0 without it, whatever the threshold says.
 */
#include "shell/large_bytes.hpp"

#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "shell/bridge_wire.hpp"

#ifndef VEXO_EXTENSION_INSTALL_DIR
#define VEXO_EXTENSION_INSTALL_DIR ""
#endif

namespace vexo::shell {

std::size_t LargeBytes::from() const { return extension_dir.empty() ? 0 : threshold; }

std::string find_extension(const std::vector<std::string>& folders) {
  for (const auto& folder : folders) {
    if (folder.empty()) continue;
    std::error_code error;
    // With the error_code overload, a folder that is absent or unreadable counts as not found
    // instead of throwing.
    if (std::filesystem::is_regular_file(std::filesystem::path(folder) / kExtensionFile, error))
      return folder;
  }
  return {};
}

void tell_fallback(LargeBytes& large, const std::string& why) {
  if (large.told) return;
  large.told = true;
  std::fprintf(stderr, "vexo chat: %s; large bytes cross the ipc scheme instead\n", why.c_str());
}

LargeBytes choose_large_bytes() {
  LargeBytes large;
  const char* chosen = g_getenv("VEXO_LARGE_BYTES");
  if (chosen && std::string_view(chosen) == "scheme") return large;
  large.threshold = wire::kSharedFrom;
  if (chosen) {
    char* end = nullptr;
    unsigned long long asked = std::strtoull(chosen, &end, 10);
    // The whole string must be a number above zero: "65536" moves the threshold, while "64k", "0"
    // and "" leave kSharedFrom in place.
    if (end != chosen && *end == '\0' && asked > 0) large.threshold = std::size_t(asked);
  }

  std::vector<std::string> folders;
  std::error_code error;
  auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  // The link names the running binary, so the lookup does not depend on the working directory.
  if (!error) folders.push_back((program.parent_path() / "web-extension").string());
  folders.emplace_back(VEXO_EXTENSION_INSTALL_DIR);
  large.extension_dir = find_extension(folders);
  if (large.extension_dir.empty()) {
    std::string looked;
    for (const auto& folder : folders)
      if (!folder.empty()) looked += (looked.empty() ? "" : ", ") + folder;
    tell_fallback(large, "the web process extension is missing (looked in " + looked + ")");
  }
  return large;
}

}  // namespace vexo::shell
