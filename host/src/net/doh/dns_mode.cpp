/*
 * Converts a DNS mode from and to JSON and names the sources of an answer. Reading checks the
 * value's shape, then its tag, then the url for a custom mode, and returns the first mismatch as
 * the error text. Writing builds the object as text so that mode stays in front of url.
 */
#include "net/doh/dns_mode.hpp"

#include "command/args.hpp"

namespace vexo {

Result<DnsMode> read_dns_mode(const nlohmann::json& value) {
  if (!value.is_object())
    return fail("invalid type: " + args::describe_value(value) +
                ", expected internally tagged enum DnsMode");
  auto tag = value.find("mode");
  if (tag == value.end()) return fail("missing field `mode`");
  if (!tag->is_string())
    return fail("invalid type: " + args::describe_value(*tag) + ", expected variant identifier");
  const auto& name = tag->get_ref<const std::string&>();
  // A url sent along with google or system is ignored, and the stored one stays empty.
  if (name == "google") return DnsMode{DnsMode::Kind::google, {}};
  if (name == "system") return DnsMode{DnsMode::Kind::system, {}};
  if (name != "custom")
    return fail("unknown variant `" + name + "`, expected one of `google`, `system`, `custom`");
  auto url = value.find("url");
  if (url == value.end()) return fail("missing field `url`");
  if (!url->is_string())
    return fail("invalid type: " + args::describe_value(*url) + ", expected a string");
  return DnsMode{DnsMode::Kind::custom, url->get<std::string>()};
}

std::string dns_mode_json(const DnsMode& mode) {
  switch (mode.kind) {
    case DnsMode::Kind::google:
      return R"({"mode":"google"})";
    case DnsMode::Kind::system:
      return R"({"mode":"system"})";
    case DnsMode::Kind::custom:
      // Custom leaves the switch because its text has to be built around the escaped url.
      break;
  }
  return R"({"mode":"custom","url":)" +
         nlohmann::json(mode.url).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
         "}";
}

const char* dns_source_name(DnsSource source) {
  switch (source) {
    case DnsSource::literal:
      return "literal";
    case DnsSource::cache:
      return "cache";
    case DnsSource::doh:
      return "doh";
    case DnsSource::system:
      return "system";
    case DnsSource::system_fallback:
      return "systemFallback";
  }
  // Reached only by a value outside the enumerators.
  return "system";
}

}  // namespace vexo
