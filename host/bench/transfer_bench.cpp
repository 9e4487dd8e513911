// Upload and download of 100 MiB over loopback through net_upload and net_download,
// against the curl command-line tool on the same server, side by side. Prints the times, their
// ratio and the host's peak resident memory during each download, for an answer that
// announces its length and for a chunked one that does not. The server runs in a child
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
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "command/command_bodies.hpp"
#include "support/http_test_net.hpp"

using namespace vexo;
using namespace vexo::testing;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kSize = std::size_t(100) << 20;

// A single write may accept fewer bytes than offered, so the view moves past what went out and the
// loop offers the rest. False on an error or a zero-byte write; an empty view succeeds without a
// call.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n <= 0) return false;
    bytes.remove_prefix(std::size_t(n));
  }
  return true;
}

// Lowercase hex without a prefix, the form a chunk's size line takes: a 1 MiB part, 1048576 bytes,
// gives "100000".
std::string to_hex(std::size_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%zx", value);
  return text;
}

// Reads one request head; uploads are drained, downloads answered with kSize bytes.
void serve(int fd, const std::string& file) {
  std::string head;
  char buffer[1 << 16];
  for (;;) {
    // A head may arrive over several reads, so bytes gather until the blank line that ends it. A
    // closed connection or a failed read ends this thread's work.
    while (head.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) return void(close(fd));
      head.append(buffer, std::size_t(n));
    }
    auto end = head.find("\r\n\r\n") + 4;
    // The read that completed the head may also have brought the first body bytes; they count
    // towards the announced length.
    std::string rest = head.substr(end);
    head.resize(end);
    std::size_t length = 0;
    // Both spellings are 16 characters long, which is the offset to the digits. Without either
    // header the length stays 0 and nothing is drained.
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
    // /chunked announces no length: the body arrives in 1 MiB chunks.
    const bool chunked = head.starts_with("GET /chunked");
    // An upload gets a Content-Length of 0, which tells the client that the answer ends with its
    // head and the connection can carry another request.
    std::string answer =
        chunked ? std::string("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")
                : "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(get ? file.size() : 0) +
                      "\r\n\r\n";
    if (!write_all(fd, answer)) return void(close(fd));
    constexpr std::size_t kChunk = std::size_t(1) << 20;
    // Both kinds of download go out in the same 1 MiB parts, 100 of them for this file, so they
    // differ only in the framing around each part.
    for (std::size_t sent = 0; get && sent < file.size(); sent += kChunk) {
      std::string_view part(file.data() + sent, std::min(kChunk, file.size() - sent));
      if (chunked && !write_all(fd, to_hex(part.size()) + "\r\n")) return void(close(fd));
      if (!write_all(fd, part)) return void(close(fd));
      if (chunked && !write_all(fd, "\r\n")) return void(close(fd));
    }
    // The zero-sized chunk marks the end of the body; without it the client would keep waiting for
    // more.
    if (chunked && !write_all(fd, "0\r\n\r\n")) return void(close(fd));
    head.clear();
  }
}

pid_t start_server(int listener) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  // Filled after the fork, so these 100 MiB belong to the child alone. The loop below never
  // returns, which keeps the string alive for the detached threads that refer to it.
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

// On Linux, writing 5 here lowers VmHWM to the current resident size. The temporary stream is
// flushed and closed at the end of the statement, so the next reading already sees it.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double run_call(Net& net, const std::string& name, CommandArgs args) {
  // The answer is taken over, not copied, as the shell takes it over for the page.
  auto answered = std::make_shared<std::promise<Answer>>();
  std::future<Answer> future = answered->get_future();
  auto started = Clock::now();
  {
    CommandCall call;
    call.name = name;
    call.args = std::move(args);
    // The responder holds its own share of the promise, so it can be fulfilled from another thread
    // after this block has ended.
    call.responder =
        Responder([answered](Answer answer) { answered->set_value(std::move(answer)); });
    if (name == "net_upload")
      commands::net_upload(net, call);
    else
      commands::net_download(net, call);
  }
  if (future.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
    std::fprintf(stderr, "%s gave no answer\n", name.c_str());
    std::exit(1);
  }
  Answer answer = future.get();
  double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  if (auto* rejected = std::get_if<RejectAnswer>(&answer)) {
    std::fprintf(stderr, "%s failed: %s\n", name.c_str(), rejected->message.c_str());
    std::exit(1);
  }
  if (auto* bytes = std::get_if<BytesAnswer>(&answer); bytes && bytes->bytes.size() != kSize) {
    std::fprintf(stderr, "download returned %zu bytes\n", bytes->bytes.size());
    std::exit(1);
  }
  return seconds;
}

// The time includes starting a shell and the curl process. The arguments reach the shell as
// written, so callers do their own quoting.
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
  // Port 0 lets the kernel pick a free one, and getsockname reads it back for the URL. Listening
  // before the fork means early connections queue until the child accepts them.
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 16) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("listen");
    return 1;
  }
  pid_t server = start_server(listener);
  close(listener);
  const std::string base_url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  const std::string url = base_url + "/file";

  char upload_path[] = "/tmp/vexo-transfer-bench-XXXXXX";
  int file = mkstemp(upload_path);
  {
    // Confined to this block so that the file's 100 MiB are released before anything is measured.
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
    // An empty Expect header stops curl from asking for a 100 Continue, which the server never
    // sends and curl would wait for.
    return run_curl("-X PUT -H 'Expect:' --data-binary @" + std::string(upload_path) + " " + url);
  });

  // Host and curl side by side in alternating runs; the best of each counts.
  struct Download {
    double host = 1e9, curl = 1e9;
    long peak_kib = 0;
  };
  auto download = [&](const std::string& target) {
    Download result;
    for (int i = 0; i < kRuns; ++i) {
      // The order matters: after the reset the peak equals current use, so the base covers what is
      // already resident, the upload payload included. A base of 250000 KiB and a later peak of
      // 460000 give 210000 KiB, about 2.05 times the body.
      reset_peak();
      long base = vm_hwm_kib();
      result.host =
          std::min(result.host, run_call(*net, "net_download", nlohmann::json{{"url", target}}));
      result.peak_kib = std::max(result.peak_kib, vm_hwm_kib() - base);
      result.curl = std::min(result.curl, run_curl(target));
    }
    return result;
  };
  // Read before the first download, whose reset would wipe the peak left by setup and uploads.
  const long before = vm_hwm_kib();
  const Download announced = download(url);
  const Download chunked = download(base_url + "/chunked");

  unlink(upload_path);
  // The server loops on accept without an exit of its own, so it is killed and then reaped.
  kill(server, SIGKILL);
  waitpid(server, nullptr, 0);

  const double mib = double(kSize) / (1 << 20);
  std::printf("upload 100 MiB:   host %.3f s (%.0f MiB/s), curl %.3f s, host/curl %.2f\n", host_up,
              mib / host_up, curl_up, host_up / curl_up);
  for (const auto& [what, result] :
       {std::pair{"with Content-Length", announced}, std::pair{"chunked, no length", chunked}}) {
    std::printf(
        "download 100 MiB, %s: host %.3f s (%.0f MiB/s), curl %.3f s, host/curl %.2f; peak "
        "resident memory above the start %.1f MiB (%.2fx the body)\n",
        what, result.host, mib / result.host, result.curl, result.host / result.curl,
        double(result.peak_kib) / 1024, double(result.peak_kib) / 1024 / mib);
  }
  std::printf("process peak before the downloads %.1f MiB\n", double(before) / 1024);
  return 0;
}
