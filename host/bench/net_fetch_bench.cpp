// net_fetch of a small JSON answer from a loopback server, one at a time and 200 in flight,
// against the curl command-line tool doing the same requests on the same server. Prints
// both times per request, their ratio, and the process's thread count during the
// concurrent run.
#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "command/command_bodies.hpp"
#include "command/command_call.hpp"
#include "support/http_test_net.hpp"
#include "support/http_test_server.hpp"

using namespace vexo;
using namespace vexo::testing;
using Clock = std::chrono::steady_clock;

namespace {

int thread_count() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') ++count;
    closedir(dir);
  }
  return count;
}

// Runs `total` net_fetch calls with at most `in_flight` outstanding; answers the seconds.
double run_fetches(Net& net, const std::string& url, int total, int in_flight,
                   int* max_threads = nullptr) {
  std::mutex mutex;
  std::condition_variable changed;
  int outstanding = 0, failures = 0, done = 0;
  const nlohmann::json args = {
      {"request", {{"method", "GET"}, {"url", url}, {"timeoutMs", 20000}}}};
  auto started = Clock::now();
  for (int i = 0; i < total; ++i) {
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return outstanding < in_flight; });
      ++outstanding;
    }
    CommandCall call;
    call.name = "net_fetch";
    call.args = args;
    call.responder = Responder([&](Answer answer) {
      std::lock_guard lock(mutex);
      if (!std::holds_alternative<JsonTextAnswer>(answer)) ++failures;
      --outstanding;
      ++done;
      changed.notify_all();
    });
    commands::net_fetch(net, call);
    if (max_threads) *max_threads = std::max(*max_threads, thread_count());
  }
  std::unique_lock lock(mutex);
  while (done < total) {
    changed.wait_for(lock, std::chrono::milliseconds(5));
    if (max_threads) *max_threads = std::max(*max_threads, thread_count());
  }
  double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  if (failures) std::fprintf(stderr, "net_fetch: %d of %d requests failed\n", failures, total);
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

void report(const char* mode, int total, double ours, double curl) {
  std::printf("%-22s net_fetch %8.1f us/request   curl %8.1f us/request   ratio %.2fx\n", mode,
              ours / total * 1e6, curl / total * 1e6, curl > 0 ? ours / curl : 0.0);
}

}  // namespace

int main() {
  HttpTestServer server([](const HttpTestRequest&) {
    return http_reply(200, {{"Content-Type", "application/json"}},
                      "{\"ok\":true,\"items\":[1,2,3]}");
  });
  auto net = make_test_net();
  const std::string url = server.url("/v1/me");

  run_fetches(*net, url, 200, 200);  // warm up: connections, runtime threads
  run_curl(url, 50, 1);

  constexpr int kSequential = 2000;
  double ours_seq = run_fetches(*net, url, kSequential, 1);
  double curl_seq = run_curl(url, kSequential, 1);
  report("sequential", kSequential, ours_seq, curl_seq);
  std::fflush(stdout);

  constexpr int kConcurrent = 4000;
  int threads_before = thread_count();
  int threads_max = threads_before;
  double ours_par = run_fetches(*net, url, kConcurrent, 200, &threads_max);
  double curl_par = run_curl(url, kConcurrent, 200);
  report("200 in flight", kConcurrent, ours_par, curl_par);
  std::printf("threads: %d before the concurrent run, at most %d during it\n", threads_before,
              threads_max);
  return 0;
}
