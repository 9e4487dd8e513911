// net_fetch of a small JSON answer from a loopback server, one at a time and 200 in flight,
// against the curl command-line tool doing the same requests on the same server. Prints
// both times per request, their ratio, the thread switches per request of this process
// (the loopback server's included) by thread, and the process's thread count during the
// concurrent run. The two sides take turns, round after round, so that a load on the
// machine hits both alike; medians of the rounds.
#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "command/command_bodies.hpp"
#include "command/command_call.hpp"
#include "load_average.hpp"
#include "support/http_test_net.hpp"
#include "support/http_test_server.hpp"
#include "thread_costs.hpp"

using namespace vexo;
using namespace vexo::testing;
using Clock = std::chrono::steady_clock;

namespace {

// What the child processes that have ended (the curl tool) cost: switches and CPU time.
struct ChildCost {
  long slept = 0;
  long put_aside = 0;
  double cpu_us = 0;
};

ChildCost child_cost() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  auto us = [](const timeval& t) { return double(t.tv_sec) * 1e6 + double(t.tv_usec); };
  return {usage.ru_nvcsw, usage.ru_nivcsw, us(usage.ru_utime) + us(usage.ru_stime)};
}

int thread_count() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') ++count;
    closedir(dir);
  }
  return count;
}

// The calls in flight, shared with their answers so that an answer may wake the driving
// thread after letting go of the lock (the driver may be gone by then).
struct Flight {
  std::mutex mutex;
  std::condition_variable changed;
  int outstanding = 0, failures = 0, done = 0;
};

// Runs `total` net_fetch calls with at most `in_flight` outstanding; answers the seconds.
double run_fetches(Net& net, const std::string& url, int total, int in_flight,
                   int* max_threads = nullptr) {
  auto flight = std::make_shared<Flight>();
  const nlohmann::json args = {
      {"request", {{"method", "GET"}, {"url", url}, {"timeoutMs", 20000}}}};
  auto started = Clock::now();
  for (int i = 0; i < total; ++i) {
    {
      std::unique_lock lock(flight->mutex);
      flight->changed.wait(lock, [&] { return flight->outstanding < in_flight; });
      ++flight->outstanding;
    }
    CommandCall call;
    call.name = "net_fetch";
    call.args = args;
    call.responder = Responder([flight](Answer answer) {
      {
        std::lock_guard lock(flight->mutex);
        if (!std::holds_alternative<JsonTextAnswer>(answer)) ++flight->failures;
        --flight->outstanding;
        ++flight->done;
      }
      flight->changed.notify_all();
    });
    commands::net_fetch(net, call);
    // Now and then: listing the threads costs the driving thread more than a request does.
    if (max_threads && i % 128 == 0) *max_threads = std::max(*max_threads, thread_count());
  }
  std::unique_lock lock(flight->mutex);
  while (flight->done < total) {
    flight->changed.wait_for(lock, std::chrono::milliseconds(5));
    if (max_threads) *max_threads = std::max(*max_threads, thread_count());
  }
  double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  if (flight->failures)
    std::fprintf(stderr, "net_fetch: %d of %d requests failed\n", flight->failures, total);
  return seconds;
}

// The same requests through one curl process (connections reused, as ours are).
double run_curl(const std::string& url, int total, int in_flight) {
  char config_path[] = "/tmp/vexo-bench-curl-XXXXXX";
  int fd = mkstemp(config_path);
  if (fd < 0) return -1;
  close(fd);
  {
    std::ofstream config(config_path);
    for (int i = 0; i < total; ++i) config << "url = \"" << url << "\"\noutput = \"/dev/null\"\n";
  }
  std::string command = "curl -s --no-progress-meter --noproxy '*' ";
  if (in_flight > 1)
    command += "--parallel --parallel-immediate --parallel-max " + std::to_string(in_flight) + " ";
  command += "-K " + std::string(config_path);
  auto started = Clock::now();
  int rc = std::system(command.c_str());
  double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  unlink(config_path);
  if (rc != 0) {
    std::fprintf(stderr, "curl exited with %d\n", rc);
    return -1;
  }
  return seconds;
}

// One side's rounds of one mode: seconds per request and the threads' costs per request.
struct Series {
  std::vector<double> seconds;
  std::vector<bench::CostPerMessage> threads;

  double median_seconds() const {
    std::vector<double> sorted = seconds;
    std::sort(sorted.begin(), sorted.end());
    return sorted[sorted.size() / 2];
  }
  // The threads' costs of the round whose switch count is the median.
  const bench::CostPerMessage& median_threads() const {
    std::vector<const bench::CostPerMessage*> sorted;
    for (const auto& round : threads) sorted.push_back(&round);
    std::sort(sorted.begin(), sorted.end(),
              [](const auto* a, const auto* b) { return a->switches < b->switches; });
    return *sorted[sorted.size() / 2];
  }
};

// Runs `work` (which answers its seconds) and adds its seconds and costs per request; a
// child process (the curl tool) counts as the thread "curl".
template <class Work>
void measure(Series& series, int requests, Work&& work) {
  const ChildCost children = child_cost();
  const auto before = bench::cost_snapshot();
  const double seconds = work();
  auto threads =
      bench::cost_between(before, bench::cost_snapshot(), bench::current_thread_id(), requests);
  const ChildCost after = child_cost();
  threads.add("curl", double(after.slept - children.slept) / requests,
              double(after.put_aside - children.put_aside) / requests,
              (after.cpu_us - children.cpu_us) / requests, 0);
  series.seconds.push_back(seconds / requests);
  series.threads.push_back(std::move(threads));
}

void report(const char* mode, const Series& ours, const Series& curl) {
  const double a = ours.median_seconds(), b = curl.median_seconds();
  std::printf("%-14s net_fetch %8.1f us/request   curl %8.1f us/request   ratio %.2fx\n", mode,
              a * 1e6, b * 1e6, b > 0 ? a / b : 0.0);
  std::printf("  per request, net_fetch: %s\n", bench::describe(ours.median_threads()).c_str());
  std::printf("  per request, curl:      %s\n", bench::describe(curl.median_threads()).c_str());
}

}  // namespace

int main() {
  const std::string load_at_start = bench::load_average();
  HttpTestServer server([](const HttpTestRequest&) {
    return http_reply(200, {{"Content-Type", "application/json"}},
                      "{\"ok\":true,\"items\":[1,2,3]}");
  });
  auto net = make_test_net();
  const std::string url = server.url("/v1/me");

  run_fetches(*net, url, 200, 200);  // warm up: connections, runtime threads
  run_curl(url, 50, 1);

  constexpr int kRounds = 5;
  // Each curl run starts a process and opens its connections anew (ours stay open): enough
  // requests a round that this start weighs little beside them.
  constexpr int kSequential = 2000;
  constexpr int kConcurrent = 4000;
  constexpr int kInFlight = 200;
  Series ours_seq, curl_seq, ours_par, curl_par;
  const int threads_before = thread_count();
  int threads_max = threads_before;
  for (int round = 0; round < kRounds; ++round) {
    measure(ours_seq, kSequential, [&] { return run_fetches(*net, url, kSequential, 1); });
    measure(curl_seq, kSequential, [&] { return run_curl(url, kSequential, 1); });
    measure(ours_par, kConcurrent,
            [&] { return run_fetches(*net, url, kConcurrent, kInFlight, &threads_max); });
    measure(curl_par, kConcurrent, [&] { return run_curl(url, kConcurrent, kInFlight); });
  }

  std::printf("net_fetch vs the curl tool, medians of %d rounds\n", kRounds);
  std::printf("load average: %s at the start, %s at the end\n", load_at_start.c_str(),
              bench::load_average().c_str());
  report("sequential", ours_seq, curl_seq);
  report("200 in flight", ours_par, curl_par);
  std::printf("threads: %d before the concurrent runs, at most %d during them\n", threads_before,
              threads_max);
  return 0;
}
