#pragma once
// An HTTP/1.1 and HTTP/2 client on libcurl's multi interface. Each client owns one multi
// handle (its connection pool and its table of fixed addresses) and one network thread
// that drives every transfer of that client; requests reach the thread through a queue.
// Answers are delivered on the async runtime's workers, or for a request that asks for it
// (quick_answer_bytes) a small one on the network thread itself.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/doh/resolve_host.hpp"
#include "net/http/http_request.hpp"
#include "net/http/proxy_rules.hpp"
#include "result.hpp"

namespace vexo {

struct NetConfig;

// Looks up a host for a request; `done` runs exactly once, on any thread.
using HostResolver = std::function<void(const std::string& host, ResolveDone done)>;

// A host reached at fixed addresses, without any lookup.
struct PinnedHost {
  std::string host;
  std::uint16_t port = 443;
  std::vector<std::string> addresses;
};

struct HttpClientOptions {
  std::string name = "http";                // names the network thread
  std::shared_ptr<const NetConfig> config;  // trust roots (http_tls_config)
  std::chrono::milliseconds request_timeout{60000};
  std::optional<std::chrono::milliseconds> connect_timeout;  // TCP and TLS; none: unbounded
  std::optional<PinnedHost> pinned;
  // Set: every host reached directly is resolved here first and curl is handed only
  // those addresses; a name it did not get from here is never looked up (fail closed).
  // Unset: curl asks the system resolver.
  HostResolver resolver;
  ProxyRules proxies;
  int max_redirects = 10;
};

class HttpClient {
 public:
  using Done = std::function<void(Result<HttpReply>)>;

  static Result<std::shared_ptr<HttpClient>> create(HttpClientOptions options);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // `done` runs exactly once, on a runtime worker (or, as the request's quick_answer_bytes
  // allows, on the network thread): the answer of any status, or the client's failure text
  // (http_error.hpp).
  void send(HttpRequestSpec request, Done done);

  struct Impl;
  explicit HttpClient(std::shared_ptr<Impl> impl);  // through create()

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace vexo
