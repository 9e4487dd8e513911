/*
 * Tests how a requested path is turned into an embedded file, which content type it gets, and
 * whether the embedded table matches the page build on disk. The lookup tests use small hand-made
 * tables, so their results don't depend on the build. The last two tests read the real table: one
 * decompresses each entry and compares it with its source file, the other damages one entry and
 * expects decompression to fail.
 */
#include "shell/asset_lookup.hpp"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "shell/asset_table.hpp"
#include "shell/brotli.hpp"
#include "shell/page_source_dirs.hpp"

namespace vexo::shell {
namespace {

// A small table shaped like the page's build output, sorted by path.
constexpr std::array<EmbeddedAsset, 5> kEntries{{
    {"/about.html", "", 0},
    {"/assets/index-abc.js", "", 0},
    {"/docs/index.html", "", 0},
    {"/index.html", "", 0},
    {"/logo.svg", "", 0},
}};
const AssetTable kTable{kEntries, {}, {}};

struct LookupCase {
  const char* request;
  const char* answered_by;
};

class AssetLookup : public testing::TestWithParam<LookupCase> {};

TEST_P(AssetLookup, FindsTheFileOrFallsBackToThePageDocument) {
  // The result carries both the key that answered and the entry found under it; the two are
  // compared separately so that they cannot drift apart after a fallback.
  auto resolved = resolve_asset(kTable, GetParam().request);
  ASSERT_TRUE(resolved.has_value());
  EXPECT_EQ(resolved->key, GetParam().answered_by);
  EXPECT_EQ(resolved->entry->path, GetParam().answered_by);
}

// An exact match wins, with a missing leading slash supplied. Otherwise "/about" finds
// "/about.html" and "/docs" finds "/docs/index.html". Whatever is left gets "/index.html",
// including "/docs/" with its trailing slash, a missing script and a name in the wrong case.
INSTANTIATE_TEST_SUITE_P(
    Fallbacks, AssetLookup,
    testing::Values(LookupCase{"/logo.svg", "/logo.svg"}, LookupCase{"logo.svg", "/logo.svg"},
                    LookupCase{"/about", "/about.html"}, LookupCase{"/docs", "/docs/index.html"},
                    LookupCase{"/docs/", "/index.html"}, LookupCase{"", "/index.html"},
                    LookupCase{"/", "/index.html"}, LookupCase{"/c/some-channel", "/index.html"},
                    LookupCase{"/assets/index-missing.js", "/index.html"},
                    LookupCase{"/LOGO.SVG", "/index.html"},
                    LookupCase{"/../index.html", "/index.html"}));

TEST(AssetLookup, FailsOnlyWithoutAPageDocument) {
  // Without "/index.html" the last fallback has nothing to give, so a miss yields no value, while
  // an exact match still resolves.
  constexpr std::array<EmbeddedAsset, 1> entries{{{"/logo.svg", "", 0}}};
  const AssetTable table{entries, {}, {}};
  EXPECT_FALSE(resolve_asset(table, "/missing").has_value());
  EXPECT_TRUE(resolve_asset(table, "/logo.svg").has_value());
}

TEST(AssetContentType, FollowsTheExtensionOfTheKeyThatAnswered) {
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-abc.js", "text/javascript; charset=utf-8"},
      {"/assets/index-abc.css", "text/css; charset=utf-8"},
      {"/assets/index-abc.js.map", "application/json"},
      {"/assets/inter-latin-wght-normal-x.woff2", "font/woff2"},
      {"/assets/GB-ENG-abc.svg", "image/svg+xml"},
      {"/assets/no-extension", "application/octet-stream"},
      {"/dir.v2/file", "application/octet-stream"},
  };
  // The last extension decides, so ".js.map" is JSON and not a script. A dot in a folder name does
  // not count: "/dir.v2/file" has no extension and gets the generic type.
  for (const auto& [key, type] : cases) EXPECT_EQ(content_type_for(key), type) << key;
  EXPECT_TRUE(is_html("/index.html"));
  EXPECT_FALSE(is_html("/assets/index-abc.js"));
}

std::string read_file(const std::filesystem::path& path) {
  // Binary mode keeps line endings untranslated, as the comparison is byte for byte.
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(EmbeddedAssetTable, HoldsEveryFileOfThePageBuildDecompressingToItsBytes) {
  const auto& table = embedded_asset_table();
  std::filesystem::path dist = VEXO_PAGE_DIST_DIR;
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dist)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    // Table keys start with a slash and use forward slashes on any platform, which generic_string
    // provides.
    std::string key = "/" + std::filesystem::relative(entry.path(), dist).generic_string();
    const EmbeddedAsset* asset = table.find(key);
    ASSERT_NE(asset, nullptr) << key;
    // The entry's size is the length after decompression, not that of the compressed bytes.
    auto bytes = brotli_decompress(asset->compressed, asset->size);
    ASSERT_TRUE(bytes.ok()) << key << ": " << bytes.error();
    EXPECT_EQ(*bytes, read_file(entry.path())) << key;
  }
  // Each file was found under its own key, so equal counts leave no room for a stale or duplicate
  // entry.
  EXPECT_EQ(table.entries.size(), files);
  EXPECT_TRUE(std::is_sorted(table.entries.begin(), table.entries.end(),
                             [](const auto& a, const auto& b) { return a.path < b.path; }));
  ASSERT_NE(table.find("/index.html"), nullptr);
  EXPECT_TRUE(table.hashes_for_document("/index.html").empty());
}

TEST(Brotli, RefusesACorruptStreamOrAWrongLength) {
  const auto& table = embedded_asset_table();
  const EmbeddedAsset* page = table.find("/index.html");
  ASSERT_NE(page, nullptr);
  // The stream is intact here; asking for one byte more than it holds must be enough to fail.
  EXPECT_FALSE(brotli_decompress(page->compressed, page->size + 1).ok());
  // Works on a copy, which is then damaged twice: bits flipped in the middle byte, and the last
  // two bytes cut off.
  std::string corrupt(page->compressed);
  corrupt[corrupt.size() / 2] ^= 0x5a;
  corrupt.resize(corrupt.size() - 2);
  EXPECT_FALSE(brotli_decompress(corrupt, page->size).ok());
}

}  // namespace
}  // namespace vexo::shell
