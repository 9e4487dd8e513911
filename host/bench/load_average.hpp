#pragma once
// The machine's load average as /proc/loadavg gives it, printed beside a benchmark's figures:
// times on a busy machine are longer, and a ratio is only as good as the load both sides met.
#include <fstream>
#include <string>

namespace vexo::bench {

// "0.91 1.05 1.20": over 1, 5 and 15 minutes.
inline std::string load_average() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

}  // namespace vexo::bench
