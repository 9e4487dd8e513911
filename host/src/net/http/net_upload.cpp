// net_upload: one request with a file's bytes on Net.client, answered with the status
// whatever its class. The raw form moves the page's bytes into the request untouched.
#include <chrono>

#include "command/command_bodies.hpp"
#include "net/http/http_client.hpp"
#include "net/http/http_token.hpp"
#include "net/http/http_url.hpp"
#include "net/http/transfer_timeout.hpp"
#include "net/http/upload_plan.hpp"
#include "net/net.hpp"

namespace vexo::commands {

void net_upload(Net& net, CommandCall& call) {
  const Responder responder = call.responder;
  auto plan = read_upload_plan(call.args);
  if (!plan) return responder.reject(plan.error());

  auto url = http_url::check(plan->url);
  if (!url) return responder.reject(url.error());
  auto method = parse_http_method(plan->method);
  if (!method) return responder.reject("invalid HTTP method");
  if (!net.client) return responder.reject("the network stack is not available");

  HttpRequestSpec spec;
  spec.method = std::move(*method);
  spec.url = std::move(url).value();
  if (plan->content_type) spec.headers.emplace_back("content-type", std::move(*plan->content_type));
  spec.body = std::move(plan->bytes);
  spec.timeout = kTransferTimeout;
  // Only the status matters: the answer's body is dropped unread.
  spec.read_body = [](int) { return false; };
  net.client->send(std::move(spec), [responder](Result<HttpReply> reply) {
    if (!reply) return responder.reject(reply.error());
    responder.resolve(reply->status);
  });
}

}  // namespace vexo::commands
