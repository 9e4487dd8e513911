// The asset lookup on any request path, over the page's real table: the path as the scheme
// handler decodes it, the entry it resolves to, its type and its document hashes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.hpp"
#include "shell/asset_lookup.hpp"
#include "shell/asset_table.hpp"

using vexo::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexo::shell;
  const std::string raw(reinterpret_cast<const char*>(data),
                        size);  // as WebKit hands it: a C string
  const std::string path = decode_request_path(raw.c_str());
  const AssetTable& table = embedded_asset_table();
  auto resolved = resolve_asset(table, path);
  // The page document answers every path the table lacks.
  check(resolved.has_value(), "every path resolves");
  check(resolved->entry == table.find(resolved->key), "the key names the entry");
  check(!content_type_for(resolved->key).empty(), "every answer has a type");
  if (is_html(resolved->key)) (void)table.hashes_for_document(resolved->key);
  return 0;
}
