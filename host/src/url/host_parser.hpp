#pragma once
// WHATWG host parsing: IPv6 literals, opaque hosts of non-special URLs, and domains
// (IDNA, forbidden code points, IPv4 in all its number forms).
#include <string>
#include <string_view>

#include "result.hpp"
#include "url/url.hpp"

namespace vexo::url_detail {

struct Host {
  HostKind kind;
  std::string serialised;
};

Result<Host> parse_host(std::u32string_view input, bool is_opaque);

}  // namespace vexo::url_detail
