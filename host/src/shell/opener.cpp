/*
 * Judges whether a URL may be opened and hands it to the desktop's default handler. opener_allows
 * asks the configured scope about the scheme alone, while sign_in_url_allowed applies its own rule
 * to scheme and host. open_with_system checks neither, so a caller has to run the check that fits
 * beforehand.
 */
#include "shell/opener.hpp"

#include <arpa/inet.h>
#include <gio/gio.h>

#include <memory>

#include "config/grant.hpp"
#include "shell/gobject_ptr.hpp"

namespace vexo::shell {

namespace {
struct UriUnref {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using UriPtr = std::unique_ptr<GUri, UriUnref>;

// Gives null for a URL that does not parse, which both checks treat as a refusal.
UriPtr parse(const std::string& url) {
  GError* raw = nullptr;
  GUri* parsed =
      g_uri_parse(url.c_str(), GUriFlags(G_URI_FLAGS_ENCODED | G_URI_FLAGS_PARSE_RELAXED), &raw);
  GErrorPtr error(raw);
  return UriPtr(parsed);
}

std::string lower_scheme(GUri* uri) {
  return GCharPtr(g_ascii_strdown(g_uri_get_scheme(uri), -1)).get();
}

bool loopback_host(const char* host) {
  if (!host) return false;
  if (g_ascii_strcasecmp(host, "localhost") == 0) return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host, &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return inet_pton(AF_INET6, host, &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}
}  // namespace

bool opener_allows(const std::string& url) {
  UriPtr parsed = parse(url);
  return parsed && config::opener_scope_allows_scheme(lower_scheme(parsed.get()));
}

bool sign_in_url_allowed(const std::string& url) {
  UriPtr parsed = parse(url);
  if (!parsed) return false;
  const std::string scheme = lower_scheme(parsed.get());
  const char* host = g_uri_get_host(parsed.get());
  if (scheme == "https") return host != nullptr && *host != '\0';
  return scheme == "http" && loopback_host(host);
}

std::string opener_refusal(const std::string& url) {
  return "the opener may not open this url: " + url;
}

namespace {
struct Launch {
  std::function<void(Result<void>)> done;
};

void launched(GObject*, GAsyncResult* result, gpointer data) {
  // Takes back what open_with_system released, so the callback is freed after its one call.
  std::unique_ptr<Launch> launch(static_cast<Launch*>(data));
  GError* raw = nullptr;
  if (g_app_info_launch_default_for_uri_finish(result, &raw)) {
    launch->done({});
    return;
  }
  GErrorPtr error(raw);
  launch->done(fail(error ? error->message : "the URL could not be opened"));
}
}  // namespace

void open_with_system(const std::string& url, std::function<void(Result<void>)> done) {
  auto launch = std::make_unique<Launch>(Launch{std::move(done)});
  g_app_info_launch_default_for_uri_async(url.c_str(), nullptr, nullptr, launched,
                                          launch.release());
}

}  // namespace vexo::shell
