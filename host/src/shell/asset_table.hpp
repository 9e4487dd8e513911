#pragma once
// The page's build output, compiled into the program: each file as one brotli stream keyed
// by its path, with the hash tables that complete the page's security policy, the sources of
// the scripts the shell injects into the page, and the default window icon. The table itself
// is generated at build time (host/tools/embed-assets.mjs).
#include <cstddef>
#include <span>
#include <string_view>

namespace vexo::shell {

struct EmbeddedAsset {
  std::string_view path;        // "/index.html", "/assets/…"
  std::string_view compressed;  // one brotli stream of the whole file
  std::size_t size = 0;         // decompressed length
};

struct DocumentHashes {
  std::string_view path;
  std::span<const std::string_view> hashes;
};

struct InjectedScript {
  std::string_view name;
  std::string_view source;
};

struct AssetTable {
  std::span<const EmbeddedAsset> entries;  // sorted by path
  // One CSP source expression ('sha256-…') per injected script.
  std::span<const std::string_view> global_script_hashes;
  std::span<const DocumentHashes> document_hashes;

  // Exact-path lookup.
  const EmbeddedAsset* find(std::string_view path) const;
  std::span<const std::string_view> hashes_for_document(std::string_view path) const;
};

const AssetTable& embedded_asset_table();

// In injection order: the bridge core, the drag script, the notification object.
std::span<const InjectedScript> injected_scripts();

// 32 × 32 RGBA, rows top to bottom.
std::span<const unsigned char> default_window_icon_rgba();

}  // namespace vexo::shell
