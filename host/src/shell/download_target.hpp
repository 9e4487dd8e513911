#pragma once
// Where a file the page saves lands: the user's download folder, under the name the page
// suggested (for an attachment, the name its sender chose) made safe to be one file name in
// that folder, and numbered where the name is taken, so nothing already there is replaced.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vexo::shell {

// One plain file name: path separators and control characters become '_', leading dots and
// spaces and trailing spaces go, and a name too long for the file system is cut at a
// character boundary, keeping its extension. Nothing left gives "download".
std::string safe_download_name(std::string_view suggested);

// The first of `name`, "stem (1).ext", "stem (2).ext", ... in `folder` that `taken` does not
// report; none within a few thousand tries gives nothing.
std::optional<std::filesystem::path> free_download_path(
    const std::filesystem::path& folder, const std::string& name,
    const std::function<bool(const std::filesystem::path&)>& taken);

// The user's download folder (XDG_DOWNLOAD_DIR), else Downloads in the home folder.
std::filesystem::path download_folder();

}  // namespace vexo::shell
