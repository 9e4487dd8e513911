#pragma once
// An absolute URL as the WHATWG URL Standard parses it, and its serialisation.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"

namespace vexo {

enum class HostKind { domain, ipv4, ipv6, opaque, empty };

struct Url {
  std::string scheme;  // lower case
  std::string username;
  std::string password;
  // Serialised: a domain in lower-case ASCII, IPv4 dotted decimal, IPv6 in brackets,
  // an opaque host percent-encoded. Absent for URLs such as "mailto:x" or "sc:/p".
  std::optional<std::string> host;
  HostKind host_kind = HostKind::empty;  // meaningful only when host is present
  std::optional<std::uint16_t> port;     // absent when default for the scheme
  // Path segments; an opaque path ("mailto:x", "data:...") is the single item.
  std::vector<std::string> path;
  bool has_opaque_path = false;
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  bool is_special() const;
  std::string pathname() const;
  std::string href() const;
};

// Parses input as an absolute URL, or relative to base when one is given. Input bytes are
// read as UTF-8; malformed sequences count as U+FFFD. The error is one of the texts of
// url_failure_text.
Result<Url> parse_url(std::string_view input, const Url* base = nullptr);

}  // namespace vexo
