#pragma once
// A loopback DNS-over-HTTPS JSON endpoint over TLS (the test PKI's leaf), reached by Net
// as its pinned endpoint through doh_test_config(). Names answer from a zone the test
// fills; a name may instead be scripted to fail (HTTP status, raw body, stall).
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "net/net_config.hpp"
#include "support/http_test_server.hpp"

namespace vexo::testing {

struct DohRecord {
  int type = 1;  // 1 A, 28 AAAA, 5 CNAME
  std::uint64_t ttl = 60;
  std::string data;
};

// How the endpoint answers one name (both record types unless `only_type` is set).
struct DohBehaviour {
  std::vector<DohRecord> records;  // the whole answer section; filtered by query type
  int dns_status = 0;
  int http_status = 200;
  std::optional<std::string> raw_body;  // sent instead of the JSON answer
  std::chrono::milliseconds delay{0};
  std::optional<std::string> only_type;  // "A" or "AAAA": the other type answers normally
};

class DohTestServer {
 public:
  DohTestServer();

  void set(const std::string& name, DohBehaviour behaviour);
  // Queries received for a name (any type), and the raw request targets.
  int queries(const std::string& name) const;
  std::vector<HttpTestRequest> requests() const { return server_.requests(); }
  std::uint16_t port() const { return server_.port(); }

 private:
  struct Zone {
    mutable std::mutex mutex;
    std::map<std::string, DohBehaviour> names;
    std::map<std::string, int> counts;
  };
  std::shared_ptr<Zone> zone_;
  HttpTestServer server_;
};

// The test configuration with the endpoint pinned to the server at 127.0.0.1.
NetConfig doh_test_config(const DohTestServer& server,
                          std::chrono::milliseconds doh_timeout = std::chrono::seconds(4));

// The value of a query parameter of a request target ("" when absent), form-decoded.
std::string query_parameter(const std::string& target, const std::string& key);

}  // namespace vexo::testing
