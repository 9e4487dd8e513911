/*
 * Maps each kind of command answer to a content type, body and status. Everything built here
 * passes through typed and open_to_app, so rejections and empty answers carry the same origin
 * headers as results; without them the page could not read an error's text.
 */
#include "shell/ipc_answer.hpp"

#include <utility>

#include "overloaded.hpp"
#include "shell/ipc_call.hpp"

namespace vexo::shell {

namespace {

SchemeAnswer open_to_app(SchemeAnswer answer) {
  answer.headers.emplace_back("Access-Control-Allow-Origin", std::string(kAppOrigin));
  // Tells caches that the answer may differ by the request's Origin.
  answer.headers.emplace_back("Vary", "Origin");
  return answer;
}

SchemeAnswer typed(std::string content_type, std::string body) {
  SchemeAnswer answer;
  answer.content_type = std::move(content_type);
  answer.body = std::move(body);
  return open_to_app(std::move(answer));
}

}  // namespace

SchemeAnswer ipc_text_answer(int status, std::string text) {
  SchemeAnswer answer = typed("text/plain; charset=utf-8", std::move(text));
  answer.status = status;
  return answer;
}

SchemeAnswer ipc_empty_answer(int status) {
  SchemeAnswer answer = typed({}, {});
  answer.status = status;
  return answer;
}

// The answer is owned here, so the cases can move large texts and bytes out of it.
SchemeAnswer ipc_answer(Answer answer) {
  // Each case takes its alternative by non-const reference, which no other type converts
  // to: a new alternative has no case and does not compile.
  return std::visit(
      overloaded{
          [](nlohmann::json& json) {
            // Invalid UTF-8 in a string becomes a replacement character; the default handler would
            // throw.
            return typed("application/json",
                         json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
          },
          [](JsonTextAnswer& text) { return typed("application/json", std::move(text.text)); },
          [](BytesAnswer& bytes) {
            return typed("application/octet-stream", std::move(bytes.bytes));
          },
          [](RejectAnswer& reject) { return ipc_text_answer(400, std::move(reject.message)); },
      },
      answer);
}

}  // namespace vexo::shell
