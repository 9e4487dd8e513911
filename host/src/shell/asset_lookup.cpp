/*
 * Turns a request path into a table entry and a content type. The path is decoded first and then
 * tried against the table under several keys. The type has to be taken from the key that answered,
 * not from the request: a route without an extension may be answered by /index.html and is then
 * HTML.
 */
#include "shell/asset_lookup.hpp"

#include <glib.h>

#include <array>
#include <utility>

#include "shell/gobject_ptr.hpp"

namespace vexo::shell {

std::string decode_request_path(const char* uri_path) {
  if (!uri_path) return {};
  GCharPtr decoded(g_uri_unescape_string(uri_path, nullptr));
  return decoded ? std::string(decoded.get()) : std::string(uri_path);
}

std::optional<ResolvedAsset> resolve_asset(const AssetTable& table, std::string_view request_path) {
  std::string_view path = request_path;
  if (path.starts_with('/')) path.remove_prefix(1);
  std::string base = path.empty() ? std::string("index.html") : std::string(path);

  // For "settings" the keys are /settings, /settings.html, /settings/index.html and /index.html,
  // and the first one in the table wins. A missing /app.js therefore also gets the page document,
  // and nullopt means that even /index.html is absent.
  const std::array<std::string, 4> candidates = {
      "/" + base,
      "/" + base + ".html",
      "/" + base + "/index.html",
      std::string("/index.html"),
  };
  for (const auto& key : candidates) {
    if (const EmbeddedAsset* entry = table.find(key)) return ResolvedAsset{key, entry};
  }
  return std::nullopt;
}

std::string_view content_type_for(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".map", "application/json"},
      {".json", "application/json"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".wasm", "application/wasm"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  auto slash = key.rfind('/');
  auto dot = key.rfind('.');
  // A dot before the last slash belongs to a folder name: /v1.2/readme has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return "application/octet-stream";
  std::string_view extension = key.substr(dot);
  // The comparison is case-sensitive, so .PNG falls through to the general type.
  for (const auto& [ext, type] : kTypes)
    if (ext == extension) return type;
  return "application/octet-stream";
}

bool is_html(std::string_view key) { return key.ends_with(".html"); }

}  // namespace vexo::shell
