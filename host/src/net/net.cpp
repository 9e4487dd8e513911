#include "net/net.hpp"

#include "net/doh/doh_resolver.hpp"
#include "net/doh/doh_state.hpp"
#include "net/http/http_client.hpp"
#include "net/net_config.hpp"

namespace vexo {

Result<std::unique_ptr<Net>> Net::create(const NetConfig& config) {
  auto shared_config = std::make_shared<const NetConfig>(config);
  // Read once, as every client is built: the proxies do not change while the program runs.
  const ProxyRules proxies = ProxyRules::from_environment();

  HttpClientOptions doh;
  doh.name = "doh";
  doh.config = shared_config;
  doh.request_timeout = config.doh_timeout;
  doh.pinned = PinnedHost{config.doh_host, config.doh_port, config.doh_addresses};
  doh.proxies = proxies;
  auto doh_client = HttpClient::create(std::move(doh));
  if (!doh_client) return fail(doh_client.error());

  HttpClientOptions plain;
  plain.name = "doh-plain";
  plain.config = shared_config;
  plain.request_timeout = config.doh_timeout;
  plain.proxies = proxies;
  auto plain_client = HttpClient::create(std::move(plain));
  if (!plain_client) return fail(plain_client.error());

  auto dns = std::make_shared<DohState>();
  dns->doh_client = std::move(doh_client).value();
  dns->plain_client = std::move(plain_client).value();
  dns->config = shared_config;

  HttpClientOptions main;
  main.name = "net";
  main.config = shared_config;
  main.connect_timeout = std::chrono::seconds(10);
  main.request_timeout = std::chrono::seconds(60);
  main.proxies = proxies;
  // The resolver hook: every host the main client reaches directly goes through
  // resolve_host over the same DNS state.
  main.resolver = DohResolver(dns);
  auto client = HttpClient::create(std::move(main));
  if (!client) return fail(client.error());

  auto net = std::make_unique<Net>();
  net->dns = std::move(dns);
  net->client = std::move(client).value();
  net->config = std::move(shared_config);
  return net;
}

}  // namespace vexo
