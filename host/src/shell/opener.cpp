#include "shell/opener.hpp"

#include <gio/gio.h>

#include <memory>

#include "config/grant.hpp"
#include "shell/gobject_ptr.hpp"

namespace vexo::shell {

bool opener_allows(const std::string& url) {
  GErrorPtr error;
  GError* raw = nullptr;
  GUri* parsed =
      g_uri_parse(url.c_str(), GUriFlags(G_URI_FLAGS_ENCODED | G_URI_FLAGS_PARSE_RELAXED), &raw);
  error.reset(raw);
  if (!parsed) return false;
  GCharPtr scheme(g_ascii_strdown(g_uri_get_scheme(parsed), -1));
  g_uri_unref(parsed);
  return config::opener_scope_allows_scheme(scheme.get());
}

std::string opener_refusal(const std::string& url) {
  return "the opener may not open this url: " + url;
}

namespace {
struct Launch {
  std::function<void(Result<void>)> done;
};

void launched(GObject*, GAsyncResult* result, gpointer data) {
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
