// net_fetch: one HTTP request for the page on Net.client, answered whatever its status.
#include <algorithm>
#include <chrono>
#include <limits>

#include "command/args.hpp"
#include "command/command_bodies.hpp"
#include "net/http/fetch_answer.hpp"
#include "net/http/fetch_request.hpp"
#include "net/http/http_client.hpp"
#include "net/http/http_token.hpp"
#include "net/http/http_url.hpp"
#include "net/net.hpp"

namespace vexo::commands {

namespace {
// Formatting this much takes a few microseconds, about what a hand-over to another thread
// costs; a longer body is formatted on a runtime worker, off the thread every request needs.
constexpr std::size_t kQuickFetchAnswer = 16 * 1024;
}  // namespace

void net_fetch(Net& net, CommandCall& call) {
  const Responder responder = call.responder;
  auto argument = args::value(call, "request");
  if (!argument) return responder.reject(argument.error());
  auto request = read_fetch_request(**argument);
  if (!request) return responder.reject(args::invalid_args(call.name, "request", request.error()));

  // The URL is checked before the method.
  auto url = http_url::check(request->url);
  if (!url) return responder.reject(url.error());
  auto method = parse_http_method(request->method);
  if (!method) return responder.reject("invalid HTTP method");
  if (!net.client) return responder.reject("the network stack is not available");

  HttpRequestSpec spec;
  spec.method = std::move(*method);
  spec.url = std::move(url).value();
  for (auto& [name, value] : request->headers) spec.headers.emplace_back(name, std::move(value));
  spec.body = std::move(request->body);
  if (request->timeout_ms) {
    constexpr auto kMax = std::uint64_t(std::numeric_limits<std::int64_t>::max());
    spec.timeout = std::chrono::milliseconds(std::int64_t(std::min(*request->timeout_ms, kMax)));
  }
  // A small answer is formatted and answered on the client's network thread: that takes
  // less than handing it to a worker would.
  spec.quick_answer_bytes = kQuickFetchAnswer;
  net.client->send(std::move(spec), [responder](Result<HttpReply> reply) {
    if (!reply) return responder.reject(reply.error());
    responder.resolve_json_text(fetch_answer_json(*reply));
  });
}

}  // namespace vexo::commands
