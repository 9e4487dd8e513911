// The URL parser on any bytes, alone and against a base, and the http(s) and ws(s) checks
// built on it. A URL it accepts serialises to a fixed point, and the serialisation is ASCII.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "net/http/parse_http_url.hpp"
#include "net/ws/ws_url.hpp"
#include "url/url.hpp"

using vexo::fuzz::check;

namespace {

void check_fixed_point(const vexo::Url& url) {
  const std::string href = url.href();
  for (char c : href) check(static_cast<unsigned char>(c) < 0x80, "an href is ASCII");
  auto again = vexo::parse_url(href);
  check(again.ok(), "an href parses again");
  check(again->href() == href, "an href is a fixed point");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (auto url = vexo::parse_url(input)) check_fixed_point(*url);

  static const vexo::Url base =
      vexo::parse_url("https://user:pw@example.com:8080/a/b/c?q#f").value();
  if (auto relative = vexo::parse_url(input, &base)) check_fixed_point(*relative);

  if (auto http = vexo::parse_http_url(input))
    check(http->scheme == "http" || http->scheme == "https", "parse_http_url keeps to http(s)");
  if (auto ws = vexo::parse_ws_url(input)) check(!ws->host.empty(), "a ws target names a host");
  return 0;
}
