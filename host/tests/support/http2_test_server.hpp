#pragma once
// A loopback HTTP/2 TLS server (Node's http2 module, child process) with fixed routes:
//   /status/<n>          answers status n, "status <n>" as text/plain
//   /echo                the request as JSON: method, httpVersion, headers (raw list), body
//   /headers             two set-cookie values, a non-ASCII x-latin, a plain x-plain
//   /bytes?hex=..&type=  the given bytes under the given content-type
//   /slow?ms=<n>         answers after n ms
// It presents the test PKI's leaf and also serves HTTP/1.1 to clients without h2.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace vexo::testing {

class Http2TestServer {
 public:
  Http2TestServer();
  ~Http2TestServer();
  Http2TestServer(const Http2TestServer&) = delete;
  Http2TestServer& operator=(const Http2TestServer&) = delete;

  bool started() const { return port_ != 0; }
  std::uint16_t port() const { return port_; }
  std::string url(std::string_view path = "/") const;

 private:
  pid_t child_ = -1;
  int stdin_fd_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace vexo::testing
