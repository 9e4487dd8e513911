#pragma once
// Deep links of the application's URL scheme. On Linux a link arrives as a command-line
// argument: of the first launch (answered by get_current) or of a later launch, handed over
// by the single-instance socket and sent to the page as "deep-link://new-url".
#include <string>
#include <vector>

namespace vexo::shell {

inline constexpr const char* kDeepLinkEvent = "deep-link://new-url";

// The arguments that are URLs of one of the schemes (matched case-insensitively).
std::vector<std::string> deep_link_urls(const std::vector<std::string>& args,
                                        const std::vector<std::string>& schemes);

class DeepLinks {
 public:
  explicit DeepLinks(std::vector<std::string> schemes) : schemes_(std::move(schemes)) {}

  // Main thread. The links most recently received: a link that arrives before the page
  // listens is still found by the page's first get_current.
  const std::vector<std::string>& current() const { return current_; }
  // Returns the links among the arguments (possibly none) and keeps them as current.
  std::vector<std::string> receive(const std::vector<std::string>& args);
  const std::vector<std::string>& schemes() const { return schemes_; }

 private:
  std::vector<std::string> schemes_;
  std::vector<std::string> current_;
};

}  // namespace vexo::shell
