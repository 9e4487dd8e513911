#pragma once
// The memory an answer body is collected in. A body whose length the server announced gets
// exactly that room up front, so it is never copied while it grows; one of unknown length
// grows geometrically. Large room is asked to be backed by huge pages, so filling it takes a
// page fault per 2 MiB instead of per 4 KiB. A body too large for memory fails as a value,
// never as an exception through the HTTP library.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "net/http/http_request.hpp"

namespace vexo::http_body {

// The Content-Length of an answer head: one or more equal values of digits only (RFC 9110
// §8.6); anything else announces nothing.
std::optional<std::size_t> announced_length(const HttpHeaders& headers);

// Makes room for `expected` bytes in all, where the memory is there.
void presize(std::string& body, std::size_t expected);

// Appends, growing the room geometrically; false when the memory is not there.
bool append(std::string& body, std::string_view bytes);

}  // namespace vexo::http_body
