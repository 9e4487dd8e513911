#include "shell/restart.hpp"

#include <glib.h>

#include <algorithm>

#include "shell/deep_links.hpp"
#include "shell/gobject_ptr.hpp"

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
  GCharPtr exe(g_file_read_link("/proc/self/exe", nullptr));
  if (!exe) return fail("cannot find this program's executable");
  // An update replaces the file; the link then names the old, deleted one.
  std::string path = exe.get();
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
  std::vector<char*> argv;
  argv.push_back(path.data());
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  GError* raw = nullptr;
  gboolean started = g_spawn_async(cwd.empty() ? nullptr : cwd.c_str(), argv.data(), nullptr,
                                   G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &raw);
  GErrorPtr error(raw);
  if (!started) return fail(error ? error->message : "cannot start the program again");
  return {};
}

}  // namespace vexo::shell
