#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "result.hpp"

namespace vexo::shell {

// Decompresses one whole brotli stream whose decompressed length is known in advance.
Result<std::string> brotli_decompress(std::string_view compressed, std::size_t size);

}  // namespace vexo::shell
