// net_download: a GET on Net.client whose body comes back to the page as raw bytes.
#include "command/args.hpp"
#include "command/command_bodies.hpp"
#include "net/http/download_limit.hpp"
#include "net/http/http_client.hpp"
#include "net/http/http_url.hpp"
#include "net/http/reason_phrase.hpp"
#include "net/http/transfer_timeout.hpp"
#include "net/net.hpp"
#include "net/net_config.hpp"

namespace vexo::commands {

std::string download_limit_text(std::size_t limit, std::string_view url) {
  return "response body exceeds the download limit of " + std::to_string(limit) +
         " bytes for url (" + std::string(url) + ")";
}

void net_download(Net& net, CommandCall& call) {
  const Responder responder = call.responder;
  auto text = args::string(call, "url");
  if (!text) return responder.reject(text.error());
  auto url = http_url::check(*text);
  if (!url) return responder.reject(url.error());
  if (!net.client) return responder.reject("the network stack is not available");

  // An endless or enormous answer is cut off rather than held in memory.
  const std::size_t limit =
      net.config ? net.config->download_max_bytes : NetConfig{}.download_max_bytes;
  HttpRequestSpec spec;
  spec.method = "GET";
  spec.url = std::move(url).value();
  spec.timeout = kTransferTimeout;
  spec.max_body_bytes = limit;
  spec.body_limit_text = download_limit_text(limit, spec.url.href());
  // A refusal's body is never read.
  spec.read_body = [](int status) { return status >= 200 && status <= 299; };
  net.client->send(std::move(spec), [responder](Result<HttpReply> reply) {
    if (!reply) return responder.reject(reply.error());
    if (reply->status < 200 || reply->status > 299)
      return responder.reject(status_failure_text(reply->status));
    responder.resolve_bytes(std::move(reply->body));
  });
}

}  // namespace vexo::commands
