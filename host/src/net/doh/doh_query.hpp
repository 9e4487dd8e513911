#pragma once
// One DNS-over-HTTPS JSON query: the addresses of one name for one record type.
#include <boost/asio/ip/address.hpp>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "result.hpp"

namespace vexo {

class HttpClient;

using DohRecords = std::vector<std::pair<boost::asio::ip::address, std::uint64_t>>;  // TTL s
using DohQueryDone = std::function<void(Result<DohRecords>)>;

// GET <endpoint>?...&name=<name>&type=<type> with accept: application/dns-json. `type` is
// "A" or "AAAA". `done` runs exactly once, on a runtime worker: the matching addresses
// in answer order (possibly none, as for a name that does not exist), or the error text.
void doh_query(HttpClient& client, const std::string& endpoint, const std::string& name,
               const std::string& type, DohQueryDone done);

// application/x-www-form-urlencoded serialisation of one name or value (WHATWG URL).
std::string form_urlencode(std::string_view text);

}  // namespace vexo
