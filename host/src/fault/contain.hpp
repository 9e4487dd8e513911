#pragma once
// The edges where work enters from a C library or from another thread — the scheme
// handlers, the main queue, the runtime's workers, the bridge's routing of a call, the
// single-instance listener. An exception that got past one of them would end the process;
// it is stopped there instead, logged, and its text handed to whoever waits on that one
// piece of work.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vexo {

// The text of the exception being handled; call only inside a catch block.
std::string current_exception_text();

// "vexo chat: <where> failed: <text>" on standard error.
void log_contained(std::string_view where, std::string_view text) noexcept;

// Runs the work; when it throws, logs the exception and answers its text.
template <class Work>
std::optional<std::string> contain(std::string_view where, Work&& work) noexcept {
  try {
    std::forward<Work>(work)();
    return std::nullopt;
  } catch (...) {
    std::string text = current_exception_text();
    log_contained(where, text);
    return text;
  }
}

}  // namespace vexo
