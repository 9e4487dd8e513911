#pragma once
// The HTTP client's failure texts: the kind of failure, then " for url (<url>)".
#include <string>
#include <string_view>

namespace vexo {

enum class HttpErrorKind { builder, request, redirect, body, decode };

std::string_view http_error_kind_text(HttpErrorKind kind);
std::string http_error_text(HttpErrorKind kind, std::string_view url);

}  // namespace vexo
