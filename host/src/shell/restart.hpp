#pragma once
// Relaunching this program with the arguments it was started with (deep links left out:
// they were delivered already). The program (its AppImage, when it runs from one) is started
// directly, never through a shell.
#include <string>
#include <vector>

#include "result.hpp"

namespace vexo::shell {

std::vector<std::string> relaunch_arguments(const std::vector<std::string>& args,
                                            const std::vector<std::string>& deep_link_schemes);

Result<void> relaunch(const std::vector<std::string>& args, const std::string& cwd);

}  // namespace vexo::shell
