#include "shell/download_target.hpp"

#include <glib.h>

namespace vexo::shell {

namespace {

// Room under the usual 255-byte limit for a number added to a taken name.
constexpr std::size_t kLongestName = 240;
constexpr std::size_t kLongestExtension = 16;
constexpr int kNumberedTries = 9999;

bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The longest prefix of `text` within `bytes` that does not split a UTF-8 sequence.
std::string_view cut_at_character(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  while (bytes > 0 && is_continuation(text[bytes])) --bytes;
  return text.substr(0, bytes);
}

// The extension with its dot; none for a name whose only dot leads it.
std::size_t extension_start(std::string_view name) {
  auto dot = name.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? name.size() : dot;
}

}  // namespace

std::string safe_download_name(std::string_view suggested) {
  std::string name;
  name.reserve(suggested.size());
  for (char c : suggested) {
    const auto byte = static_cast<unsigned char>(c);
    name += c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F ? '_' : c;
  }
  // A leading dot would hide the file (or name the folder itself, or its parent).
  auto first = name.find_first_not_of(". ");
  if (first == std::string::npos) return "download";
  name.erase(0, first);
  name.erase(name.find_last_not_of(' ') + 1);
  if (name.size() > kLongestName) {
    std::string_view whole(name);
    auto dot = extension_start(whole);
    std::string_view extension = whole.substr(dot);
    if (extension.size() > kLongestExtension) extension = {};
    std::string cut(cut_at_character(whole.substr(0, dot), kLongestName - extension.size()));
    name = cut + std::string(extension);
  }
  return name;
}

std::optional<std::filesystem::path> free_download_path(
    const std::filesystem::path& folder, const std::string& name,
    const std::function<bool(const std::filesystem::path&)>& taken) {
  auto path = folder / name;
  if (!taken(path)) return path;
  const auto dot = extension_start(name);
  const std::string stem = name.substr(0, dot);
  const std::string extension = name.substr(dot);
  for (int number = 1; number <= kNumberedTries; ++number) {
    path = folder / (stem + " (" + std::to_string(number) + ")" + extension);
    if (!taken(path)) return path;
  }
  return std::nullopt;
}

std::filesystem::path download_folder() {
  const char* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (configured && *configured) return configured;
  return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

}  // namespace vexo::shell
