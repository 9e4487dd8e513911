#include "net/http/fetch_answer.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "net/http/http_token.hpp"
#include "net/http/text/encoding.hpp"
#include "net/http/text/mime_charset.hpp"

namespace vexo {

HttpHeaders answer_header_map(const HttpHeaders& received) {
  HttpHeaders map;
  for (const auto& [name, value] : received) {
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
    break;
  }
  return decode_text(body, encoding);
}

std::string fetch_answer_json(const HttpReply& reply) {
  nlohmann::ordered_json headers = nlohmann::ordered_json::object();
  for (auto& [name, value] : answer_header_map(reply.headers)) headers[name] = value;
  nlohmann::ordered_json answer;
  answer["status"] = reply.status;
  answer["headers"] = std::move(headers);
  answer["body"] = answer_body_text(reply.headers, reply.body);
  return answer.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace vexo
