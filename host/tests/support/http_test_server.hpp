#pragma once
// A scripted HTTP/1.1 server on a loopback address, plain or over TLS (the test PKI's
// leaf, ALPN "http/1.1" only). Each request is recorded as received and answered with the
// raw bytes the handler returns, so tests can send what a well-behaved server would not
// (non-ASCII header values, repeated headers, stalls).
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vexo::testing {

using RawHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpTestRequest {
  std::string method;
  std::string target;
  RawHeaders headers;  // names as the client wrote them, in order
  std::string body;

  // The first value of a header, names compared without regard to case; "" when absent.
  std::string header(std::string_view name) const;
  bool has_header(std::string_view name) const;
};

struct HttpTestReply {
  struct Part {
    std::chrono::milliseconds delay{0};  // waited before writing the bytes
    std::string bytes;
  };
  std::vector<Part> parts;
  bool close = false;  // close the connection after the last part
};

using HttpTestHandler = std::function<HttpTestReply(const HttpTestRequest&)>;

// A complete answer with content-length; header names and values go out as given.
HttpTestReply http_reply(int status, const RawHeaders& headers = {}, std::string body = "");
// The status line and headers of http_reply without the body bytes.
std::string http_head(int status, const RawHeaders& headers, std::size_t content_length);

class HttpTestServer {
 public:
  struct Options {
    std::string address = "127.0.0.1";
    bool tls = false;
  };

  explicit HttpTestServer(HttpTestHandler handler);
  HttpTestServer(HttpTestHandler handler, Options options);
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  std::uint16_t port() const;
  // "http://127.0.0.1:<port>" + path (https with TLS).
  std::string url(std::string_view path = "/") const;

  std::vector<HttpTestRequest> requests() const;
  int connections() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace vexo::testing
