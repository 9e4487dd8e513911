/*
 * Maps each failure reason to a fixed message. The views point at string literals, so they stay
 * valid for the whole run of the program.
 */
#include "url/url_failure.hpp"

namespace vexo {

std::string_view url_failure_text(UrlFailure failure) {
  switch (failure) {
    case UrlFailure::empty_host:
      return "empty host";
    case UrlFailure::invalid_idn:
      return "invalid international domain name";
    case UrlFailure::invalid_port:
      return "invalid port number";
    case UrlFailure::invalid_ipv4:
      return "invalid IPv4 address";
    case UrlFailure::invalid_ipv6:
      return "invalid IPv6 address";
    case UrlFailure::invalid_domain_character:
      return "invalid domain character";
    case UrlFailure::relative_without_base:
      return "relative URL without a base";
    case UrlFailure::relative_with_opaque_base:
      return "relative URL with a cannot-be-a-base base";
    case UrlFailure::host_on_opaque_path:
      return "a cannot-be-a-base URL doesn\u2019t have a host to set";
    case UrlFailure::too_long:
      return "URLs more than 4 GB are not supported";
  }
  // Reached only by a value outside the enumerators; without a default label, compilers can warn
  // when a new reason has no text.
  return "invalid URL";
}

}  // namespace vexo
