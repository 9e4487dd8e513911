#pragma once
// How net_fetch turns an answer into what the page gets: the header rule, the charset
// rule and the JSON text {status, headers, body} in that member order.
#include <string>

#include "net/http/http_request.hpp"

namespace vexo {

// One value per lower-case name: a value is kept only when every byte is TAB or
// printable ASCII, and a later kept value replaces an earlier one. Names in the order
// they first appeared.
HttpHeaders answer_header_map(const HttpHeaders& received);

// The body as text: the charset of the (first) content-type header, by the WHATWG
// Encoding Standard, UTF-8 when there is none or it is unknown; a byte-order mark wins.
std::string answer_body_text(const HttpHeaders& received, std::string_view body);

std::string fetch_answer_json(const HttpReply& reply);

}  // namespace vexo
