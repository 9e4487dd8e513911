// net_upload: one request with a file's bytes on Net.client, answered with the status
// whatever its class. The raw form moves the page's bytes into the request untouched.
#include <chrono>

#include "command/command_bodies.hpp"
#include "net/http/http_client.hpp"
#include "net/http/http_token.hpp"
#include "net/http/http_url.hpp"
#include "net/http/json_upload.hpp"
#include "net/http/transfer_base64.hpp"
#include "net/http/transfer_timeout.hpp"
#include "net/net.hpp"

namespace vexo::commands {
namespace {

struct UploadPlan {
  std::string url;
  std::string method = "PUT";
  std::optional<std::string> content_type;
  std::string bytes;
};

// A call header is used only when every byte is TAB or printable ASCII.
std::optional<std::string> header_text(const RawBody& raw, std::string_view name) {
  const std::string* value = raw.header(name);
  if (!value || !is_plain_header_text(*value)) return std::nullopt;
  return *value;
}

Result<UploadPlan> raw_plan(RawBody& raw) {
  auto url = header_text(raw, "x-vexo-url");
  if (!url) return fail("missing x-vexo-url header");
  UploadPlan plan;
  plan.url = std::move(*url);
  if (auto method = header_text(raw, "x-vexo-method")) plan.method = std::move(*method);
  plan.content_type = header_text(raw, "x-vexo-content-type");
  plan.bytes = std::move(raw.bytes);
  return plan;
}

Result<UploadPlan> json_plan(const nlohmann::json& value) {
  auto upload = read_json_upload(value);
  if (!upload) return fail(upload.error());
  auto bytes = decode_padded_base64(upload->data);
  if (!bytes) return fail(bytes.error());
  UploadPlan plan;
  plan.url = std::move(upload->url);
  if (upload->method) plan.method = std::move(*upload->method);
  plan.content_type = std::move(upload->content_type);
  plan.bytes = std::move(bytes).value();
  return plan;
}

}  // namespace

void net_upload(Net& net, CommandCall& call) {
  const Responder responder = call.responder;
  auto plan = std::holds_alternative<RawBody>(call.args)
                  ? raw_plan(std::get<RawBody>(call.args))
                  : json_plan(std::get<nlohmann::json>(call.args));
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
