#pragma once
// Whether large bytes cross between the page and the host as shared memory through our
// web-process extension, and the state of that path for the window.
//
// The extension is looked for beside the program (web-extension/, as built) and then where
// it is installed. Missing, or not loading in the web process, the page keeps to the ipc://
// scheme for everything, which works the same only slower; the host says so once on stderr.
// For the benchmarks only: VEXO_LARGE_BYTES=scheme keeps to the scheme on purpose, to compare
// the two, and VEXO_LARGE_BYTES=<bytes> moves the size where the shared path starts.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "shell/held_answers.hpp"

namespace vexo::shell {

struct LargeBytes {
  std::string extension_dir;  // empty: the shared path is off
  bool ready = false;  // the extension said it is in place: channel messages also go through it
  bool told = false;   // the fallback has been said on stderr
  std::size_t threshold = 0;  // from the choice
  std::shared_ptr<HeldAnswers> held = std::make_shared<HeldAnswers>();

  // The size from which bodies and byte answers take the shared path; 0 when it is off.
  std::size_t from() const;
};

inline constexpr const char* kExtensionFile = "libvexo-bridge.so";

// Where the extension is, among the folders given in order; empty when in none of them.
std::string find_extension(const std::vector<std::string>& folders);

// The choice for this process, from its own location, the install folder and
// VEXO_LARGE_BYTES. Says on stderr when the extension is missing.
LargeBytes choose_large_bytes();

// Says once on stderr that the page keeps to the scheme, with why.
void tell_fallback(LargeBytes& large, const std::string& why);

}  // namespace vexo::shell
