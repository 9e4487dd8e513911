#pragma once
// The Content-Security-Policy header of an HTML answer: the built-in policy with script-src
// completed by the hashes of the scripts the shell injects and of the document's own inline
// scripts. No nonce is added anywhere: the shell injects through the engine's user-script
// mechanism, and a nonce in style-src would switch off 'unsafe-inline'.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/content_security_policy.hpp"

namespace vexo::shell {

std::string csp_header(const std::vector<config::CspDirective>& policy,
                       std::span<const std::string_view> injected_hashes,
                       std::span<const std::string> launch_hashes,
                       std::span<const std::string_view> document_hashes);

// "'sha256-<base64 of the SHA-256 digest>'" of a script's exact bytes.
std::string sha256_source(std::string_view script);

}  // namespace vexo::shell
