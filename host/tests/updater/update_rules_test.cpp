// What the updater reads before it fetches anything: versions compared the way the page
// compares them, and the manifest with the entry of this system.
#include <gtest/gtest.h>

#include "config/plugin_settings.hpp"
#include "config/update_settings.hpp"
#include "shell/updater/minisign.hpp"
#include "shell/updater/update_manifest.hpp"
#include "shell/updater/version_compare.hpp"
#include "support/minisign_signer.hpp"

namespace vexo::shell {
namespace {

TEST(UpdateVersions, ComparedPartByPartAsNumbers) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  const Case cases[] = {
      {"0.3.0", "0.3", 0}, {"0.3.0", "0.3.0", 0}, {"0.3.0", "0.10.0", -1},  {"0.10.0", "0.9.3", 1},
      {"1", "0.99.99", 1}, {"0.3.1", "0.3", 1},   {"0.3.0-beta", "0.3", 0}, {"0.x.1", "0.0.1", 0},
      {"", "0", 0},        {"0.4.0", "0.3.9", 1}, {"2.0", "10.0", -1},      {"0.3.0.1", "0.3", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compare_versions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    // Swapping the two versions must flip the sign, and equal ones stay 0 both ways.
    EXPECT_EQ(compare_versions(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
  }
}

// Only the platforms vary. There is no publication date, which is why the test below expects it to
// be absent.
std::string manifest_with(const nlohmann::json& platforms) {
  return nlohmann::json{{"version", "0.4.0"}, {"notes", "Новое"}, {"platforms", platforms}}.dump();
}

TEST(UpdateManifest, PicksTheEntryOfThisSystem) {
  testing::MinisignSigner signer;
  const std::string signature = signer.sign("file");
  // The signature of the Windows entry is not usable, yet the manifest parses: an entry is judged
  // only when it is picked.
  auto manifest = parse_update_manifest(manifest_with(
      {{"linux-x86_64",
        {{"url", "https://updates.test/vexo-chat.AppImage"},
         {"signature", testing::base64(signature)}}},
       {"windows-x86_64", {{"url", "https://updates.test/setup.exe"}, {"signature", "x"}}}}));
  ASSERT_TRUE(manifest) << manifest.error();
  EXPECT_EQ(manifest->version, "0.4.0");
  EXPECT_EQ(manifest->notes, "Новое");
  EXPECT_EQ(manifest->pub_date, std::nullopt);
  // The architecture alone goes in; the key looked up is "linux-x86_64".
  auto artefact = manifest_artefact(*manifest, update_target("x86_64"));
  ASSERT_TRUE(artefact) << artefact.error();
  EXPECT_EQ(artefact->url.href(), "https://updates.test/vexo-chat.AppImage");
  // The manifest carries the signature file as base64, and the artefact holds it decoded, ready
  // for the signature parser.
  EXPECT_EQ(artefact->signature, signature);
  EXPECT_EQ(manifest_artefact(*manifest, "linux-aarch64").error(),
            "the update manifest has no entry for linux-aarch64");
}

TEST(UpdateManifest, RefusesWhatCannotBeUsed) {
  struct Case {
    std::string body;
    std::string error;
  };
  // Faults of the manifest as a whole, found while parsing. An empty version or one that is a
  // number gets the same text as a missing one.
  const Case manifests[] = {
      {"not json", "the update manifest is not valid: not a JSON object"},
      {"[]", "the update manifest is not valid: not a JSON object"},
      {R"({"platforms":{}})", "the update manifest is not valid: no \"version\""},
      {R"({"version":"","platforms":{}})", "the update manifest is not valid: no \"version\""},
      {R"({"version":4,"platforms":{}})", "the update manifest is not valid: no \"version\""},
      {R"({"version":"0.4.0"})", "the update manifest is not valid: no \"platforms\""},
      {R"({"version":"0.4.0","notes":5,"platforms":{}})",
       "the update manifest is not valid: \"notes\" is not text"},
  };
  for (const auto& c : manifests)
    EXPECT_EQ(parse_update_manifest(c.body).error(), c.error) << c.body;

  const std::string prefix = "the update manifest's entry for linux-x86_64 ";
  // Any well-formed signature will do, since picking an entry decodes it but verifies nothing. It
  // keeps the URL cases from failing for another reason.
  const std::string good_signature = testing::base64(testing::MinisignSigner().sign("x"));
  // Faults inside one entry. Plain http parses as a URL and is refused for its scheme afterwards,
  // while ftp already fails in the URL parser, hence the two different texts.
  const Case entries[] = {
      {manifest_with({{"linux-x86_64", "https://x"}}), prefix + "is not an object"},
      {manifest_with({{"linux-x86_64", {{"signature", good_signature}}}}),
       prefix + "has no \"url\""},
      {manifest_with({{"linux-x86_64", {{"url", "https://x.test/a"}}}}),
       prefix + "has no \"signature\""},
      {manifest_with(
           {{"linux-x86_64", {{"url", "http://x.test/a"}, {"signature", good_signature}}}}),
       prefix + "is not an https URL"},
      {manifest_with(
           {{"linux-x86_64", {{"url", "ftp://x.test/a"}, {"signature", good_signature}}}}),
       prefix + "has a URL that cannot be used: unsupported scheme ftp"},
      {manifest_with({{"linux-x86_64", {{"url", "https://x.test/a"}, {"signature", "%%%"}}}}),
       prefix + "has a signature that is not base64"},
  };
  for (const auto& c : entries) {
    auto manifest = parse_update_manifest(c.body);
    // Parsing has to succeed here, because these faults may show up only when the entry is picked.
    ASSERT_TRUE(manifest) << manifest.error();
    EXPECT_EQ(manifest_artefact(*manifest, "linux-x86_64").error(), c.error) << c.body;
  }
}

TEST(UpdateBuildSettings, ADevelopmentBuildLooksOnlyAtThisMachine) {
  const auto& built = config::update_build_settings();
  const auto plugins = config::plugin_settings();
  ASSERT_EQ(plugins.updater_endpoints.size(), 1u);
  EXPECT_EQ(plugins.updater_endpoints.front(), built.endpoint);
  EXPECT_EQ(plugins.updater_pubkey, built.pubkey);
  // Base64 turns each started group of three bytes into four characters, so 152 stands for 38
  // groups, a key file of 112 to 114 bytes.
  EXPECT_EQ(plugins.updater_pubkey.size(), 152u);
  EXPECT_TRUE(parse_minisign_key_base64(plugins.updater_pubkey));
  // A development build brings its own root certificate for a server on localhost; a release build
  // has none and needs an https endpoint.
  if (built.channel == "development") {
    EXPECT_TRUE(built.endpoint.starts_with("https://localhost:")) << built.endpoint;
    EXPECT_TRUE(built.trust_root_pem.starts_with("-----BEGIN CERTIFICATE-----"));
  } else {
    EXPECT_EQ(built.channel, "release");
    EXPECT_TRUE(built.endpoint.starts_with("https://")) << built.endpoint;
    EXPECT_TRUE(built.trust_root_pem.empty());
  }
}

}  // namespace
}  // namespace vexo::shell
