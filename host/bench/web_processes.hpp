#pragma once
// The engine's web processes under a program, read from /proc as the soak benchmark reads the
// host's (e2e/native/support/processes.ts): descendants of the program, through the sandbox's
// helpers, whose command name is the web process's, and their resident memory.
#include <sys/types.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace vexo::bench {

namespace detail {

inline std::string read_all(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The parent's pid from /proc/PID/stat: the fourth field, after the command name in brackets
// (which may itself hold spaces and brackets).
inline pid_t parent_of(pid_t pid) {
  const std::string stat = read_all("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(stat.substr(close + 2));
  std::string state;
  pid_t parent = 0;
  rest >> state >> parent;
  return parent;
}

inline std::vector<pid_t> all_pids() {
  std::vector<pid_t> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    pid_t pid = 0;
    auto [end, status] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (status == std::errc() && end == name.data() + name.size()) found.push_back(pid);
  }
  return found;
}

}  // namespace detail

// The kernel keeps 15 characters of a command name.
inline constexpr char kWebProcessName[] = "WebKitWebProces";

inline std::vector<pid_t> web_processes_under(pid_t root) {
  std::multimap<pid_t, pid_t> children;
  for (pid_t pid : detail::all_pids()) children.emplace(detail::parent_of(pid), pid);
  std::vector<pid_t> found;
  std::vector<pid_t> stack{root};
  while (!stack.empty()) {
    const pid_t pid = stack.back();
    stack.pop_back();
    auto [first, last] = children.equal_range(pid);
    for (auto it = first; it != last; ++it) {
      const std::string name = detail::read_all("/proc/" + std::to_string(it->second) + "/comm");
      if (name.starts_with(kWebProcessName)) found.push_back(it->second);
      stack.push_back(it->second);
    }
  }
  return found;
}

// VmRSS of /proc/PID/status in KiB; 0 once the process is gone.
inline long resident_kib(pid_t pid) {
  std::istringstream status(detail::read_all("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

}  // namespace vexo::bench
