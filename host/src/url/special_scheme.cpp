/*
 * Answers by exact comparison which schemes are special and what port they default to, so callers
 * must pass the scheme in lower case.
 */
#include "url/special_scheme.hpp"

namespace vexo::url_detail {

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

std::optional<int> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

}  // namespace vexo::url_detail
