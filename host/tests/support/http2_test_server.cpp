/*
 * Runs a Node script as a child process and learns its port from the first line it prints. Key and
 * certificate reach the child through its environment, and the open write end of its standard
 * input keeps it running until the destructor closes it. A failure on the way leaves port_ at 0,
 * which started() reports as false.
 */
#include "support/http2_test_server.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "support/test_pki.hpp"

extern char** environ;

namespace vexo::testing {

namespace {
// The script is looked up beside this source file, so the source tree has to be there at run time.
std::string script_path() {
  return (std::filesystem::path(__FILE__).parent_path() / "http2_test_server.mjs").string();
}
}  // namespace

Http2TestServer::Http2TestServer() {
  const auto& pki = test_pki();
  int in_pipe[2], out_pipe[2];
  // Close-on-exec keeps the original pipe ends out of the child; only the copies made on
  // descriptors 0 and 1 survive there. A write end of its own standard input would keep the child
  // from ever seeing it close.
  if (pipe2(in_pipe, O_CLOEXEC) != 0) return;
  if (pipe2(out_pipe, O_CLOEXEC) != 0) {
    close(in_pipe[0]);
    close(in_pipe[1]);
    return;
  }

  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
  env_text.push_back("VEXO_TEST_KEY=" + pki.key_pem);
  env_text.push_back("VEXO_TEST_CERT=" + pki.cert_pem);
  // These pointers lead into env_text, which must not grow or change from here on.
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::string node = "node", script = script_path();
  char* argv[] = {node.data(), script.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, "node", &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // With the child's output end still open here, a child that died early would not show up as end
  // of file below.
  close(in_pipe[0]);
  close(out_pipe[1]);
  stdin_fd_ = in_pipe[1];
  if (rc != 0) {
    close(out_pipe[0]);
    return;
  }
  child_ = pid;

  // The first line of its output is the port.
  std::string line;
  pollfd pfd{out_pipe[0], POLLIN, 0};
  // The line may come in pieces; the 10 seconds apply to each wait, not to the whole.
  while (line.find('\n') == std::string::npos && poll(&pfd, 1, 10000) > 0) {
    char buffer[64];
    ssize_t n = read(out_pipe[0], buffer, sizeof buffer);
    if (n <= 0) break;
    line.append(buffer, std::size_t(n));
  }
  close(out_pipe[0]);
  int port = std::atoi(line.c_str());
  if (port > 0 && port < 65536) port_ = std::uint16_t(port);
}

Http2TestServer::~Http2TestServer() {
  if (stdin_fd_ >= 0) close(stdin_fd_);  // the server's cue to exit
  if (child_ > 0) {
    // 50 rounds of 20 ms give the child about a second to leave by itself before it is killed and
    // reaped.
    for (int i = 0; i < 50; ++i) {
      if (waitpid(child_, nullptr, WNOHANG) == child_) return;
      usleep(20000);
    }
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
}

std::string Http2TestServer::url(std::string_view path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

}  // namespace vexo::testing
