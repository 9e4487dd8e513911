/*
 * Sends one GET to a DNS-over-HTTPS endpoint and reduces the reply to addresses with their
 * lifetimes. doh_query adds the name and type to the endpoint's query and hands the request to the
 * client; read_records then checks the HTTP status, the JSON and the DNS status in that order
 * before filtering the answers.
 */
#include "net/doh/doh_query.hpp"

#include <boost/system/error_code.hpp>

#include "net/doh/doh_response.hpp"
#include "net/http/http_client.hpp"
#include "net/http/reason_phrase.hpp"
#include "runtime/runtime.hpp"
#include "url/url.hpp"

namespace vexo {
namespace {

constexpr std::uint16_t kTypeA = 1;
constexpr std::uint16_t kTypeAAAA = 28;

bool is_success(int status) { return status >= 200 && status <= 299; }

Result<DohRecords> read_records(const HttpReply& reply, std::uint16_t wanted) {
  if (!is_success(reply.status)) return fail("DoH " + status_failure_text(reply.status));
  auto response = read_doh_response(reply.body);
  if (!response) return fail(response.error());
  // DNS status 3 means the name does not exist. It passes as a success that normally yields an
  // empty list, while other nonzero codes become errors.
  if (response->status != 0 && response->status != 3)
    return fail("DoH status " + std::to_string(response->status));
  DohRecords records;
  for (const auto& answer : response->answers) {
    // Answers of other types are skipped, such as the CNAME records that lead to the address.
    if (answer.type != wanted) continue;
    boost::system::error_code ec;
    auto address = boost::asio::ip::make_address(answer.data, ec);
    if (ec) continue;
    records.emplace_back(address, answer.ttl);
  }
  return records;
}

}  // namespace

std::string form_urlencode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // Unsigned, so a byte above 127 cannot give a negative index into kHex.
  for (unsigned char c : text) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '*' || c == '-' || c == '.' || c == '_';
    if (plain) {
      out.push_back(char(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      // High four bits first: a slash, 0x2F, becomes %2F.
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

void doh_query(HttpClient& client, const std::string& endpoint, const std::string& name,
               const std::string& type, DohQueryDone done) {
  auto url = parse_url(endpoint);
  if (!url) {
    // Spawned rather than called here, so done does not run inside the caller even when the
    // endpoint cannot be parsed.
    return runtime().spawn([done = std::move(done), error = url.error()] { done(fail(error)); });
  }
  std::string query = url->query.value_or("");
  // Keeps parameters the endpoint already has: a query of x=1 becomes x=1&name=...&type=A.
  if (url->query) query += "&";
  query += "name=" + form_urlencode(name) + "&type=" + form_urlencode(type);
  url->query = std::move(query);

  HttpRequestSpec spec;
  spec.method = "GET";
  spec.url = std::move(url).value();
  spec.headers.emplace_back("accept", "application/dns-json");
  spec.read_body = [](int status) { return is_success(status); };
  // Anything other than "A" is filtered as AAAA, so the caller must pass one of those two.
  const std::uint16_t wanted = type == "A" ? kTypeA : kTypeAAAA;
  client.send(std::move(spec), [wanted, done = std::move(done)](Result<HttpReply> reply) {
    if (!reply) return done(fail(reply.error()));
    done(read_records(*reply, wanted));
  });
}

}  // namespace vexo
