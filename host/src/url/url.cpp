/*
 * Puts a parsed Url back together as text. The parts are joined as stored, with no escaping, so
 * they must already be percent-encoded.
 */
#include "url/url.hpp"

#include "url/special_scheme.hpp"

namespace vexo {

bool Url::is_special() const { return url_detail::is_special_scheme(scheme); }

std::string Url::pathname() const {
  // An opaque path gets no leading slash.
  if (has_opaque_path) return path.empty() ? std::string() : path.front();
  std::string out;
  for (const auto& segment : path) {
    out.push_back('/');
    out += segment;
  }
  return out;
}

std::string Url::href() const {
  std::string out = scheme;
  out.push_back(':');
  if (host) {
    out += "//";
    // A password without a username still needs the '@', giving ":pw@".
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) {
        out.push_back(':');
        out += password;
      }
      out.push_back('@');
    }
    out += *host;
    if (port) {
      out.push_back(':');
      out += std::to_string(*port);
    }
  } else if (!has_opaque_path && path.size() > 1 && path.front().empty()) {
    // Without "/." the empty first segment would read back as an authority.
    out += "/.";
  }
  out += pathname();
  // A query that is present but empty still writes its '?', so "a:b?" keeps it; the fragment works
  // alike.
  if (query) {
    out.push_back('?');
    out += *query;
  }
  if (fragment) {
    out.push_back('#');
    out += *fragment;
  }
  return out;
}

}  // namespace vexo
