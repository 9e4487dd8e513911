#pragma once
// One request for HttpClient and the answer it yields.
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "url/url.hpp"

namespace vexo {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequestSpec {
  std::string method;  // an HTTP token, sent exactly as written
  Url url;             // http or https
  // Appended in this order; names go out in lower case. An invalid name or value fails
  // the request with the client's "builder error".
  HttpHeaders headers;
  std::optional<std::string> body;  // sent as these bytes; no content-type is added
  // Replaces the client's whole-request time-out; it runs from send(), so name
  // resolution counts against it.
  std::optional<std::chrono::milliseconds> timeout;
  // A body longer than this fails the request with the client's body error.
  std::optional<std::size_t> max_body_bytes;
  // Set: the failure text of a body over max_body_bytes, in place of the body error.
  std::optional<std::string> body_limit_text;
  // Asked once the answer head is in: false ends the exchange there and the reply
  // carries the head with an empty body. Unset: every body is read.
  std::function<bool(int status)> read_body;
  // Told once the final answer's head is in and its body is about to be read, with its
  // status and headers; a redirect's head or a body read_body refused is not told.
  std::function<void(int status, const HttpHeaders& headers)> on_head;
  // Told the length of each piece of that body as it arrives. Both run on the client's
  // network thread and must return quickly.
  std::function<void(std::size_t length)> on_body_chunk;
  // Set: an answer whose body is at most this long, or a failure, found on the client's
  // network thread is handed to `done` right there, not to a runtime worker: one hand-over
  // between threads less for a small answer. `done` must then return quickly and must not
  // block.
  std::optional<std::size_t> quick_answer_bytes;
};

struct HttpReply {
  int status = 0;
  // As received: names lower-case, every value in order (repeated names repeat).
  HttpHeaders headers;
  std::string body;  // the bytes as delivered, never decompressed
  std::string url;   // where the answer came from, after any redirects
};

}  // namespace vexo
