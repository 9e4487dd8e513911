#pragma once
// How names are resolved and where an answer came from, with their JSON forms.
#include <nlohmann/json.hpp>
#include <string>

#include "result.hpp"

namespace vexo {

struct DnsMode {
  enum class Kind { google, system, custom };
  Kind kind = Kind::google;
  std::string url;  // custom only, exactly as it was set

  bool operator==(const DnsMode&) const = default;
};

enum class DnsSource { literal, cache, doh, system, system_fallback };

// {"mode":"google"|"system"} or {"mode":"custom","url":...}; other members are ignored.
// The error is the JSON reader's message.
Result<DnsMode> read_dns_mode(const nlohmann::json& value);
// Compact, `mode` first.
std::string dns_mode_json(const DnsMode& mode);

// "literal", "cache", "doh", "system", "systemFallback".
const char* dns_source_name(DnsSource source);

}  // namespace vexo
