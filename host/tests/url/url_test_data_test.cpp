// The parser against the URL Standard's own test data (web-platform-tests' urltestdata.json,
// kept beside the repository in ../shared/data/url): every case whose input is an http,
// https, ws or wss URL, and every relative input against its base, gives the expected
// components or is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>

#include "url/url.hpp"
#include "url/url_failure.hpp"

namespace vexo {
namespace {

std::filesystem::path test_data_path() {
  // host/tests/url -> the repository -> the shared folder beside it.
  const auto repository = std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "..";
  return repository / ".." / "shared" / "data" / "url" / "urltestdata.json";
}

nlohmann::json load_test_data() {
  std::ifstream file(test_data_path());
  if (!file) return nullptr;
  return nlohmann::json::parse(file);
}

// The scheme an input names, as the parser reads it (leading C0 controls and spaces skipped,
// tabs and newlines removed, lower-cased); nothing for a relative input.
std::optional<std::string> scheme_of(const std::string& input) {
  std::string scheme;
  std::size_t i = 0;
  while (i < input.size() && static_cast<unsigned char>(input[i]) <= 0x20) ++i;
  for (; i < input.size(); ++i) {
    const char c = input[i];
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (c == ':') return scheme.empty() ? std::nullopt : std::optional(scheme);
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!letter && !(other && !scheme.empty())) return std::nullopt;
    scheme.push_back(static_cast<char>(c | 0x20));
  }
  return std::nullopt;
}

bool in_scope(const nlohmann::json& test) {
  static const std::set<std::string> kSchemes = {"http", "https", "ws", "wss"};
  const auto scheme = scheme_of(test["input"].get<std::string>());
  if (scheme) return kSchemes.count(*scheme) > 0;
  return test["base"].is_string();
}

// The components as the URL Standard's API shows them.
struct Components {
  std::string href, protocol, username, password, host, hostname, port, pathname, search, hash;
};

Components components_of(const Url& url) {
  Components c;
  c.href = url.href();
  c.protocol = url.scheme + ":";
  c.username = url.username;
  c.password = url.password;
  c.hostname = url.host.value_or("");
  c.port = url.port ? std::to_string(*url.port) : "";
  c.host = c.port.empty() ? c.hostname : c.hostname + ":" + c.port;
  c.pathname = url.pathname();
  c.search = url.query && !url.query->empty() ? "?" + *url.query : "";
  c.hash = url.fragment && !url.fragment->empty() ? "#" + *url.fragment : "";
  return c;
}

void expect_components(const Components& got, const nlohmann::json& want) {
  const std::pair<const char*, const std::string*> fields[] = {
      {"href", &got.href},         {"protocol", &got.protocol}, {"username", &got.username},
      {"password", &got.password}, {"host", &got.host},         {"hostname", &got.hostname},
      {"port", &got.port},         {"pathname", &got.pathname}, {"search", &got.search},
      {"hash", &got.hash},
  };
  for (const auto& [name, value] : fields) EXPECT_EQ(*value, want[name].get<std::string>()) << name;
}

std::set<std::string> failure_texts() {
  std::set<std::string> texts;
  for (auto failure : {UrlFailure::empty_host, UrlFailure::invalid_idn, UrlFailure::invalid_port,
                       UrlFailure::invalid_ipv4, UrlFailure::invalid_ipv6,
                       UrlFailure::invalid_domain_character, UrlFailure::relative_without_base,
                       UrlFailure::relative_with_opaque_base, UrlFailure::too_long})
    texts.emplace(url_failure_text(failure));
  return texts;
}

TEST(UrlTestData, EveryHttpWebSocketAndRelativeCasePasses) {
  const auto data = load_test_data();
  ASSERT_TRUE(data.is_array()) << "no URL test data at " << test_data_path();
  const auto texts = failure_texts();
  int checked = 0;
  for (const auto& test : data) {
    if (!test.is_object() || !in_scope(test)) continue;
    ++checked;
    const auto input = test["input"].get<std::string>();
    SCOPED_TRACE("input: " + nlohmann::json(input).dump() + " base: " + test["base"].dump());
    std::optional<Result<Url>> base;
    if (test["base"].is_string()) base.emplace(parse_url(test["base"].get<std::string>()));
    // A base that does not parse makes the case a failure, as it does for the URL API.
    const auto url =
        base && !base->ok() ? *base : parse_url(input, base ? &base->value() : nullptr);
    if (test.value("failure", false)) {
      if (url) {
        ADD_FAILURE() << "accepted as " << url->href();
      } else {
        EXPECT_TRUE(texts.count(url.error())) << "unknown failure text: " << url.error();
      }
    } else if (!url) {
      ADD_FAILURE() << "refused with \"" << url.error() << "\", expected "
                    << test["href"].get<std::string>();
    } else {
      expect_components(components_of(*url), test);
    }
  }
  EXPECT_GT(checked, 0) << "no case in scope: the data was read wrongly";
}

}  // namespace
}  // namespace vexo
