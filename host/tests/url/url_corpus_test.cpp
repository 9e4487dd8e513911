// The parser against what Node's URL makes of the same inputs (corpus/make-corpus.mjs).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "url/url.hpp"
#include "url/url_failure.hpp"

namespace vexo {
namespace {

nlohmann::json load_corpus() {
  const auto path = std::filesystem::path(__FILE__).parent_path() / "corpus" / "corpus.json";
  std::ifstream file(path);
  if (!file) return nullptr;
  return nlohmann::json::parse(file);
}

std::set<std::string> all_failure_texts() {
  std::set<std::string> texts;
  for (auto failure :
       {UrlFailure::empty_host, UrlFailure::invalid_idn, UrlFailure::invalid_port,
        UrlFailure::invalid_ipv4, UrlFailure::invalid_ipv6, UrlFailure::invalid_domain_character,
        UrlFailure::relative_without_base, UrlFailure::relative_with_opaque_base,
        UrlFailure::host_on_opaque_path, UrlFailure::too_long})
    texts.emplace(url_failure_text(failure));
  return texts;
}

// What this parser must answer for an entry: Node's result, unless the entry records
// where this parser answers otherwise.
struct Expected {
  bool accepted;
  std::string href;     // when accepted
  std::string message;  // when refused and the entry names the text; empty: any text
};

Expected expected_for(const nlohmann::json& entry) {
  const nlohmann::json& source = entry.contains("difference") ? entry["difference"]["here"] : entry;
  if (source.contains("href")) return {true, source["href"].get<std::string>(), {}};
  std::string message;
  if (source.contains("failure") && source["failure"].is_string())
    message = source["failure"].get<std::string>();
  return {false, {}, message};
}

TEST(UrlCorpus, AgreesWithNodeOnEveryEntry) {
  const auto corpus = load_corpus();
  ASSERT_TRUE(corpus.is_object()) << "corpus/corpus.json is missing";
  const auto& entries = corpus["entries"];
  ASSERT_FALSE(entries.empty());
  const auto texts = all_failure_texts();
  for (const auto& entry : entries) {
    const auto input = entry["input"].get<std::string>();
    SCOPED_TRACE("input: " + nlohmann::json(input).dump());
    const Expected expected = expected_for(entry);
    const auto url = parse_url(input);
    // Every entry is checked, so one run shows every disagreement.
    if (expected.accepted && !url) {
      ADD_FAILURE() << "refused with \"" << url.error() << "\", expected " << expected.href;
    } else if (expected.accepted) {
      EXPECT_EQ(url->href(), expected.href);
    } else if (url) {
      ADD_FAILURE() << "accepted as " << url->href();
    } else {
      EXPECT_TRUE(texts.count(url.error())) << "unknown failure text: " << url.error();
      if (!expected.message.empty()) {
        EXPECT_EQ(url.error(), expected.message);
      }
    }
  }
}

TEST(UrlCorpus, EveryDifferenceFromNodeSaysWhy) {
  const auto corpus = load_corpus();
  ASSERT_TRUE(corpus.is_object());
  for (const auto& entry : corpus["entries"]) {
    if (!entry.contains("difference")) continue;
    SCOPED_TRACE("input: " + entry["input"].dump());
    const auto& difference = entry["difference"];
    ASSERT_TRUE(difference.contains("reason") && difference["reason"].is_string());
    EXPECT_FALSE(difference["reason"].get<std::string>().empty());
    ASSERT_TRUE(difference.contains("here"));
    EXPECT_TRUE(difference["here"].contains("href") || difference["here"].contains("failure"));
  }
}

// A serialised URL is a fixed point: parsing it again gives the same text.
TEST(UrlCorpus, SerialisationParsesBackToItself) {
  const auto corpus = load_corpus();
  ASSERT_TRUE(corpus.is_object());
  for (const auto& entry : corpus["entries"]) {
    const auto first = parse_url(entry["input"].get<std::string>());
    if (!first) continue;
    const std::string href = first->href();
    SCOPED_TRACE("href: " + nlohmann::json(href).dump());
    const auto second = parse_url(href);
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_EQ(second->href(), href);
  }
}

}  // namespace
}  // namespace vexo
