/*
 * Turns a caught exception into text and writes failures to standard error.
 */
#include "fault/contain.hpp"

#include <cstdio>
#include <exception>

namespace vexo {

std::string current_exception_text() {
  try {
    // Rethrowing the exception in flight lets the handlers below sort it by type.
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

void log_contained(std::string_view where, std::string_view text) noexcept {
  std::fprintf(stderr, "vexo chat: %.*s failed: %.*s\n", int(where.size()), where.data(),
               int(text.size()), text.data());
  std::fflush(stderr);
}

}  // namespace vexo
