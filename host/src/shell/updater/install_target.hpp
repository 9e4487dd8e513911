#pragma once
// Where an update goes and how it gets there: the file the program runs from is replaced
// whole, in one rename, so it is at every moment either the old program or the new one.
#include <string>
#include <string_view>

#include "result.hpp"

namespace vexo::shell {

// The program as it was started: the AppImage it runs from when $APPIMAGE names one (the
// executable inside is only the image's mounted copy), else its own executable. `appimage`
// is that variable's value or null.
Result<std::string> running_program(const char* appimage);

// The file an update replaces: running_program with symbolic links followed, so a link
// that points at the program keeps pointing at the new one.
Result<std::string> installed_artefact(const char* appimage);

// Refuses, before anything is fetched, a place this user cannot replace files in (a system
// folder such as /usr/bin), with the text the user sees.
Result<void> check_replaceable(const std::string& path);

// Writes `bytes` to a new file beside `path` and renames it over `path`; the permission bits
// of the old file carry over. On any failure the new file is removed and `path` is untouched.
Result<void> replace_atomically(const std::string& path, std::string_view bytes);

}  // namespace vexo::shell
