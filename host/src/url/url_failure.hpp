#pragma once
// Why a URL was refused, and the text each reason reaches the page as.
//
// The WHATWG URL Standard names many validation errors that end parsing; they map onto
// these reasons (the closest text wins where no one-to-one text exists):
//   host-missing, an empty host of a special URL, and a domain whose IDNA result is
//   empty ....................................................... empty_host
//   domain-to-ASCII failure (UTS #46 refused the name) .......... invalid_idn
//   port-invalid, port-out-of-range ............................. invalid_port
//   IPv4-too-many-parts, IPv4-non-numeric-part,
//   IPv4-out-of-range-part ...................................... invalid_ipv4
//   IPv6-unclosed and every IPv6-* and IPv4-in-IPv6-* error ..... invalid_ipv6
//   domain-invalid-code-point, host-invalid-code-point (opaque
//   hosts too) .................................................. invalid_domain_character
//   missing-scheme-non-relative-URL without a base .............. relative_without_base
//   missing-scheme-non-relative-URL on an opaque-path base ...... relative_with_opaque_base
//   an input or a result longer than 4 GiB (not a WHATWG error;
//   positions are 32-bit) ....................................... too_long
// host_on_opaque_path belongs to the host setter of an opaque-path URL; the parser never
// produces it, but it is one of the texts callers may be handed.
#include <string_view>

namespace vexo {

enum class UrlFailure {
  empty_host,
  invalid_idn,
  invalid_port,
  invalid_ipv4,
  invalid_ipv6,
  invalid_domain_character,
  relative_without_base,
  relative_with_opaque_base,
  host_on_opaque_path,
  too_long,
};

std::string_view url_failure_text(UrlFailure failure);

}  // namespace vexo
