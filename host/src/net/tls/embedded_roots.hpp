#pragma once
// The public web PKI root set (Mozilla's), as PEM texts compiled into the program.
#include <cstddef>

namespace vexo {

extern const char* const kEmbeddedRootPems[];
extern const std::size_t kEmbeddedRootCount;

}  // namespace vexo
