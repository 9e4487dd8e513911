/*
 * Turns a received answer into one JSON text. Headers are reduced to one value per name, the body
 * is decoded to text by its declared charset, and both are then written with the status into a
 * single string.
 */
#include "net/http/fetch_answer.hpp"

#include <algorithm>

#include "net/http/http_token.hpp"
#include "net/http/json_string.hpp"
#include "net/http/text/encoding.hpp"
#include "net/http/text/mime_charset.hpp"

namespace vexo {

HttpHeaders answer_header_map(const HttpHeaders& received) {
  HttpHeaders map;
  for (const auto& [name, value] : received) {
    // Skipping comes before the lookup, so an unfit value leaves an earlier good one standing.
    if (!is_plain_header_text(value)) continue;
    auto found = std::find_if(map.begin(), map.end(),
                              [&key = name](const auto& e) { return e.first == key; });
    if (found != map.end())
      found->second = value;
    else
      map.emplace_back(name, value);
  }
  return map;
}

std::string answer_body_text(const HttpHeaders& received, std::string_view body) {
  Encoding encoding = Encoding::utf8;
  for (const auto& [name, value] : received) {
    if (name != "content-type") continue;
    if (is_plain_header_text(value))
      if (auto charset = mime_charset(value))
        encoding = encoding_for_label(*charset).value_or(Encoding::utf8);
    // The first content-type decides even when its value was unfit or named no charset; a later
    // one is not consulted.
    break;
  }
  return decode_text(body, encoding);
}

std::string fetch_answer_json(const HttpReply& reply) {
  const HttpHeaders headers = answer_header_map(reply.headers);
  // Takes the received headers, not the reduced map: the map holds the last content-type, the
  // charset rule needs the first.
  const std::string body = answer_body_text(reply.headers, reply.body);
  // Room for the text as it mostly comes out: members, quotes and a few escapes.
  std::size_t room = 48 + body.size() + body.size() / 16;
  // Six covers the four quotes, the colon and the comma of a member.
  for (const auto& [name, value] : headers) room += name.size() + value.size() + 6;
  std::string out;
  out.reserve(room);
  out += R"({"status":)";
  out += std::to_string(reply.status);
  out += R"(,"headers":{)";
  const char* separator = "";
  for (const auto& [name, value] : headers) {
    out += separator;
    append_json_string(out, name);
    out += ':';
    append_json_string(out, value);
    separator = ",";
  }
  out += R"(},"body":)";
  append_json_string(out, body);
  out += '}';
  return out;
}

}  // namespace vexo
