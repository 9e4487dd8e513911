// Upload and download of 100 MiB over loopback through net_upload and net_download,
// against the curl command-line tool on the same server. Prints the times, their ratio
// and the host's peak resident memory during the download. The server runs in a child
// process so that its buffers do not count as the host's.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "command/command_bodies.hpp"
#include "support/call_recorder.hpp"
#include "support/http_test_net.hpp"

using namespace vexo;
using namespace vexo::testing;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kSize = std::size_t(100) << 20;

// Reads one request head; uploads are drained, downloads answered with kSize bytes.
void serve(int fd, const std::string& file) {
  std::string head;
  char buffer[1 << 16];
  for (;;) {
    while (head.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) return void(close(fd));
      head.append(buffer, std::size_t(n));
    }
    auto end = head.find("\r\n\r\n") + 4;
    std::string rest = head.substr(end);
    head.resize(end);
    std::size_t length = 0;
    for (const char* name : {"Content-Length: ", "content-length: "})
      if (auto at = head.find(name); at != std::string::npos)
        length = std::strtoull(head.c_str() + at + 16, nullptr, 10);
    std::size_t left = length > rest.size() ? length - rest.size() : 0;
    while (left > 0) {
      ssize_t n = read(fd, buffer, std::min(left, sizeof buffer));
      if (n <= 0) return void(close(fd));
      left -= std::size_t(n);
    }
    const bool get = head.starts_with("GET");
    std::string answer =
        "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(get ? file.size() : 0) + "\r\n\r\n";
    if (write(fd, answer.data(), answer.size()) < 0) return void(close(fd));
    for (std::size_t sent = 0; get && sent < file.size();) {
      ssize_t n = write(fd, file.data() + sent, file.size() - sent);
      if (n <= 0) return void(close(fd));
      sent += std::size_t(n);
    }
    head.clear();
  }
}

pid_t start_server(int listener) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  std::string file(kSize, 'v');
  for (;;) {
    int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) _exit(0);
    std::thread(serve, fd, std::cref(file)).detach();
  }
}

long vm_hwm_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmHWM:")) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double run_call(Net& net, const std::string& name, CommandArgs args) {
  CallRecorder recorder;
  auto started = Clock::now();
  CommandCall call = recorder.call(name, std::move(args));
  if (name == "net_upload")
    commands::net_upload(net, call);
  else
    commands::net_download(net, call);
  call = CommandCall{};
  auto answer = recorder.wait(std::chrono::seconds(120));
  double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  if (!answer || answer->is_reject()) {
    std::fprintf(stderr, "%s failed: %s\n", name.c_str(),
                 answer ? answer->rejection().c_str() : "no answer");
    std::exit(1);
  }
  if (auto* bytes = std::get_if<BytesAnswer>(&answer->answer);
      bytes && bytes->bytes.size() != kSize) {
    std::fprintf(stderr, "download returned %zu bytes\n", bytes->bytes.size());
    std::exit(1);
  }
  return seconds;
}

double run_curl(const std::string& arguments) {
  auto started = Clock::now();
  std::string command = "curl -sS --fail -o /dev/null " + arguments;
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "curl failed: %s\n", command.c_str());
    std::exit(1);
  }
  return std::chrono::duration<double>(Clock::now() - started).count();
}

double best_of(int runs, const std::function<double()>& run) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) best = std::min(best, run());
  return best;
}

}  // namespace

int main() {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 16) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("listen");
    return 1;
  }
  pid_t server = start_server(listener);
  close(listener);
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/file";

  char upload_path[] = "/tmp/vexo-transfer-bench-XXXXXX";
  int file = mkstemp(upload_path);
  {
    std::string bytes(kSize, 'u');
    if (write(file, bytes.data(), bytes.size()) != ssize_t(bytes.size())) return 1;
    close(file);
  }

  auto net = make_test_net();
  constexpr int kRuns = 3;
  const std::string payload(kSize, 'u');
  double host_up = best_of(kRuns, [&] {
    return run_call(*net, "net_upload", RawBody{payload, {{"x-vexo-url", url}}});
  });
  double curl_up = best_of(kRuns, [&] {
    return run_curl("-X PUT -H 'Expect:' --data-binary @" + std::string(upload_path) + " " + url);
  });

  const long before = vm_hwm_kib();
  double host_down = 1e9;
  long peak = 0;
  for (int i = 0; i < kRuns; ++i) {
    reset_peak();
    long base = vm_hwm_kib();
    host_down = std::min(host_down, run_call(*net, "net_download", nlohmann::json{{"url", url}}));
    peak = std::max(peak, vm_hwm_kib() - base);
  }
  double curl_down = best_of(kRuns, [&] { return run_curl(url); });

  unlink(upload_path);
  kill(server, SIGKILL);
  waitpid(server, nullptr, 0);

  const double mib = double(kSize) / (1 << 20);
  std::printf("upload 100 MiB:   host %.3f s (%.0f MiB/s), curl %.3f s, host/curl %.2f\n", host_up,
              mib / host_up, curl_up, host_up / curl_up);
  std::printf("download 100 MiB: host %.3f s (%.0f MiB/s), curl %.3f s, host/curl %.2f\n",
              host_down, mib / host_down, curl_down, host_down / curl_down);
  std::printf(
      "download peak resident memory above the start: %.1f MiB (%.2fx the file; process "
      "peak before downloads %.1f MiB)\n",
      double(peak) / 1024, double(peak) / 1024 / mib, double(before) / 1024);
  return 0;
}
