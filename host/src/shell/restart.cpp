/*
 * Starts the program again: relaunch_arguments filters the argument list and relaunch spawns the
 * result as a separate process, reporting failure as a Result.
 */
#include "shell/restart.hpp"

#include <glib.h>

#include <algorithm>
#include <cstdlib>

#include "shell/deep_links.hpp"
#include "shell/gobject_ptr.hpp"
#include "shell/updater/install_target.hpp"

namespace vexo::shell {

std::vector<std::string> relaunch_arguments(const std::vector<std::string>& args,
                                            const std::vector<std::string>& deep_link_schemes) {
  auto links = deep_link_urls(args, deep_link_schemes);
  std::vector<std::string> kept;
  for (const auto& arg : args)
    if (std::find(links.begin(), links.end(), arg) == links.end()) kept.push_back(arg);
  return kept;
}

Result<void> relaunch(const std::vector<std::string>& args, const std::string& cwd) {
  // After an update this is the new program: it was renamed into the old one's place.
  auto program = running_program(std::getenv("APPIMAGE"));
  if (!program) return fail(program.error());
  std::string path = std::move(program).value();
  // The entries point into `path` and `args` without copying, so both must outlive the spawn call;
  // the list must end in a null pointer.
  std::vector<char*> argv;
  argv.push_back(path.data());
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  GError* raw = nullptr;
  gboolean started = g_spawn_async(cwd.empty() ? nullptr : cwd.c_str(), argv.data(), nullptr,
                                   G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &raw);
  // Takes over the error, so it is freed on each way out. An empty `cwd` above lets the child
  // inherit the current directory.
  GErrorPtr error(raw);
  if (!started) return fail(error ? error->message : "cannot start the program again");
  return {};
}

}  // namespace vexo::shell
