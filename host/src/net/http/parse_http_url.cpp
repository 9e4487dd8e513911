/*
 * Parses the text first, then rejects schemes other than http and https by name.
 */
#include "net/http/parse_http_url.hpp"

namespace vexo {

Result<Url> parse_http_url(std::string_view text) {
  auto url = parse_url(text);
  if (!url) return url;
  if (url->scheme != "http" && url->scheme != "https")
    return fail("unsupported scheme " + url->scheme);
  return url;
}

}  // namespace vexo
