#pragma once
// What the threads of this process cost, thread by thread, from /proc/self/task: how often
// each went to sleep or was put aside (context switches), how long it ran, and how long it
// stood ready while other programs held the cores. Between two snapshots, the switches per
// message say how many hand-overs between threads one message costs and which thread pays
// them, and the CPU time per message what the work itself costs: two counts that a busy
// machine stretches far less than it stretches the times.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

namespace vexo::bench {

struct ThreadCost {
  std::string name;
  long slept = 0;      // voluntary switches: the thread waited for something
  long put_aside = 0;  // involuntary ones: another thread took its core
  double cpu_ns = 0;
  double waiting_ns = 0;  // ready to run, not running
};

// By thread id; a thread that starts or ends between two snapshots counts from or to zero.
using CostSnapshot = std::map<long, ThreadCost>;

inline CostSnapshot cost_snapshot() {
  CostSnapshot snapshot;
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return snapshot;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const std::string base = std::string("/proc/self/task/") + entry->d_name;
    ThreadCost cost;
    std::ifstream(base + "/comm") >> cost.name;
    std::ifstream(base + "/schedstat") >> cost.cpu_ns >> cost.waiting_ns;
    std::ifstream status(base + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.starts_with("voluntary_ctxt_switches:"))
        cost.slept = std::strtol(line.c_str() + 24, nullptr, 10);
      else if (line.starts_with("nonvoluntary_ctxt_switches:"))
        cost.put_aside = std::strtol(line.c_str() + 27, nullptr, 10);
    }
    snapshot[std::strtol(entry->d_name, nullptr, 10)] = cost;
  }
  closedir(dir);
  return snapshot;
}

// The calling thread's id, to tell the driving thread from others of the same name.
inline long current_thread_id() { return static_cast<long>(gettid()); }

// Costs per message between two snapshots.
struct CostPerMessage {
  double switches = 0;  // both kinds
  double put_aside = 0;
  double cpu_us = 0;
  double waiting_us = 0;
  // By thread name (the driving thread as "driver"): switches of both kinds and CPU time.
  struct Share {
    double switches = 0;
    double cpu_us = 0;
  };
  std::map<std::string, Share> by_thread;

  void add(const std::string& thread, double slept, double thread_put_aside, double cpu,
           double waiting) {
    switches += slept + thread_put_aside;
    put_aside += thread_put_aside;
    cpu_us += cpu;
    waiting_us += waiting;
    if (slept + thread_put_aside <= 0 && cpu <= 0) return;
    by_thread[thread].switches += slept + thread_put_aside;
    by_thread[thread].cpu_us += cpu;
  }
};

inline CostPerMessage cost_between(const CostSnapshot& before, const CostSnapshot& after,
                                   long driver, double messages) {
  CostPerMessage out;
  for (const auto& [tid, now] : after) {
    ThreadCost then;
    if (auto found = before.find(tid); found != before.end()) then = found->second;
    out.add(tid == driver ? std::string("driver") : now.name,
            double(now.slept - then.slept) / messages,
            double(now.put_aside - then.put_aside) / messages,
            (now.cpu_ns - then.cpu_ns) / 1e3 / messages,
            (now.waiting_ns - then.waiting_ns) / 1e3 / messages);
  }
  return out;
}

// "4.02 switches (0.02 put aside), CPU 21.3 us, ready 3.1 us; driver 1.00/4.1 us, ...": the
// totals, then each thread's switches and CPU time where either is worth a mention.
inline std::string describe(const CostPerMessage& cost) {
  char text[128];
  std::snprintf(text, sizeof text, "%.2f switches (%.2f put aside), CPU %.1f us, ready %.1f us",
                cost.switches, cost.put_aside, cost.cpu_us, cost.waiting_us);
  std::string out = text;
  const char* separator = "; ";
  for (const auto& [name, share] : cost.by_thread) {
    if (share.switches < 0.05 && share.cpu_us < 0.5) continue;
    std::snprintf(text, sizeof text, "%s%s %.2f/%.1f us", separator, name.c_str(), share.switches,
                  share.cpu_us);
    out += text;
    separator = ", ";
  }
  return out;
}

}  // namespace vexo::bench
