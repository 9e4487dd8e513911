/*
 * Finds embedded files by binary search and the hashes of a document by a plain scan.
 */
#include "shell/asset_table.hpp"

#include <algorithm>

namespace vexo::shell {

const EmbeddedAsset* AssetTable::find(std::string_view path) const {
  // Needs the entries in bytewise path order; the search gives the first path not below the wanted
  // one, so equality is still checked.
  auto it = std::lower_bound(entries.begin(), entries.end(), path,
                             [](const EmbeddedAsset& e, std::string_view p) { return e.path < p; });
  if (it == entries.end() || it->path != path) return nullptr;
  return &*it;
}

std::span<const std::string_view> AssetTable::hashes_for_document(std::string_view path) const {
  for (const auto& document : document_hashes)
    if (document.path == path) return document.hashes;
  return {};
}

}  // namespace vexo::shell
