#pragma once
// The standard reason phrase of an HTTP status code (the IANA registry's names), or
// nothing for a code without one.
#include <optional>
#include <string>
#include <string_view>

namespace vexo {

std::optional<std::string_view> reason_phrase(int status);

// "HTTP <code> <phrase>", with "<unknown status code>" for a code without a phrase.
std::string status_failure_text(int status);

}  // namespace vexo
