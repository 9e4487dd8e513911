/*
 * Answers DNS-over-HTTPS queries from a zone held in memory. The handler reads name and type from
 * the request target, counts the query, copies the behaviour set for that name and lets answer()
 * render it as an HTTP reply. Tests fill the zone while the server's thread reads it, so both
 * sides take the zone's mutex. doh_test_config() then points a client configuration at the running
 * server.
 */
#include "support/doh_test_server.hpp"

#include <nlohmann/json.hpp>

#include "support/http_test_net.hpp"

namespace vexo::testing {
namespace {

// The -1 for anything but a hex digit is how form_decode tells an escape from a literal percent
// sign.
int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An escape counts only when two hex digits follow: "%41" gives 4 * 16 + 1 = 65, an "A". A cut or
// malformed one, such as "%4" or "%zz", is copied as it stands.
std::string form_decode(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out.push_back(' ');
    } else if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 &&
               hex(text[i + 2]) >= 0) {
      out.push_back(char(hex(text[i + 1]) * 16 + hex(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

HttpTestReply answer(const DohBehaviour& behaviour, int wanted) {
  std::string body;
  if (behaviour.raw_body) {
    body = *behaviour.raw_body;
  } else {
    nlohmann::ordered_json json;
    json["Status"] = behaviour.dns_status;
    json["TC"] = false;
    nlohmann::ordered_json records = nlohmann::ordered_json::array();
    for (const auto& record : behaviour.records) {
      // CNAMEs ride along with either type, as a real endpoint sends them.
      if (record.type != wanted && record.type != 5) continue;
      records.push_back(
          {{"name", "x."}, {"type", record.type}, {"TTL", record.ttl}, {"data", record.data}});
    }
    // The key is left out when no record passes the filter, so a name with only A records answers
    // an AAAA query with its status alone.
    if (!records.empty()) json["Answer"] = records;
    body = json.dump();
  }
  HttpTestReply reply = http_reply(behaviour.http_status,
                                   {{"content-type", "application/dns-json"}}, std::move(body));
  // http_reply puts head and body into a single part, so this delay holds back the whole answer.
  if (behaviour.delay.count() > 0) reply.parts.front().delay = behaviour.delay;
  return reply;
}

}  // namespace

std::string query_parameter(const std::string& target, const std::string& key) {
  auto question = target.find('?');
  if (question == std::string::npos) return "";
  std::string query = target.substr(question + 1);
  std::size_t start = 0;
  // The last pair has no '&' behind it: end becomes the query's size and start moves one past it,
  // which ends the loop. In "name=a&type=A" the pairs start at 0 and 7.
  while (start <= query.size()) {
    auto end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    std::string pair = query.substr(start, end - start);
    auto equals = pair.find('=');
    // Splitting comes before decoding, so an escaped "%26" or "%3D" inside a value cannot cut it
    // short. The first matching key wins.
    if (equals != std::string::npos && form_decode(pair.substr(0, equals)) == key)
      return form_decode(pair.substr(equals + 1));
    start = end + 1;
  }
  return "";
}

DohTestServer::DohTestServer()
    : zone_(std::make_shared<Zone>()),
      server_(
          [zone = zone_](const HttpTestRequest& request) {
            const std::string name = query_parameter(request.target, "name");
            const std::string type = query_parameter(request.target, "type");
            DohBehaviour behaviour;
            behaviour.dns_status = 3;  // unknown names do not exist
            {
              std::lock_guard lock(zone->mutex);
              // Counted before the lookup, so unknown names count too. An A and an AAAA query for
              // one name add up to 2.
              ++zone->counts[name];
              auto found = zone->names.find(name);
              if (found != zone->names.end()) behaviour = found->second;
            }
            // The type that is not scripted keeps the records but falls back to the defaults: DNS
            // status 0, HTTP 200, no raw body and no delay.
            if (behaviour.only_type && *behaviour.only_type != type) {
              DohBehaviour plain;
              plain.records = behaviour.records;
              behaviour = plain;
            }
            return answer(behaviour, type == "A" ? 1 : 28);
          },
          HttpTestServer::Options{"127.0.0.1", true}) {}

void DohTestServer::set(const std::string& name, DohBehaviour behaviour) {
  std::lock_guard lock(zone_->mutex);
  zone_->names[name] = std::move(behaviour);
}

int DohTestServer::queries(const std::string& name) const {
  std::lock_guard lock(zone_->mutex);
  auto found = zone_->counts.find(name);
  return found == zone_->counts.end() ? 0 : found->second;
}

NetConfig doh_test_config(const DohTestServer& server, std::chrono::milliseconds doh_timeout) {
  NetConfig config = test_net_config();
  // The test leaf is issued for localhost; pinning it to 127.0.0.1 means the endpoint is
  // reached without any lookup, as the product's is.
  config.doh_host = "localhost";
  config.doh_addresses = {"127.0.0.1"};
  config.doh_port = server.port();
  config.doh_url = "https://localhost:" + std::to_string(server.port()) + "/resolve";
  config.doh_timeout = doh_timeout;
  return config;
}

}  // namespace vexo::testing
