#pragma once
// How a request path on the app origin finds its file: the path as given, then with
// ".html", then with "/index.html", then the page document itself — so a reload of any
// in-app path shows the application.
#include <optional>
#include <string>
#include <string_view>

#include "shell/asset_table.hpp"

namespace vexo::shell {

struct ResolvedAsset {
  std::string key;  // the table path that answered, with its leading "/"
  const EmbeddedAsset* entry = nullptr;
};

// The request's URL path percent-decoded; a path that does not decode (an escaped NUL) is
// looked up as it came.
std::string decode_request_path(const char* uri_path);

// request_path is the URL path, already percent-decoded, with or without its leading "/".
std::optional<ResolvedAsset> resolve_asset(const AssetTable& table, std::string_view request_path);

// The content type of an answer, by the extension of the key that answered.
std::string_view content_type_for(std::string_view key);

bool is_html(std::string_view key);

}  // namespace vexo::shell
