/*
 * Reads the announced length of an answer body from its headers and grows the string that collects
 * the body. The length can size the string in one step before the pieces are appended; appending
 * also works without it, at the price of more moves. Both ways of growing share one helper, which
 * turns a failed allocation into false.
 */
#include "net/http/body_buffer.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <new>

namespace vexo::http_body {

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr std::size_t kSmallestGrowth = 64 * 1024;

void advise_huge_pages(std::string& body) {
  // Room of at least 4 MiB holds a whole aligned 2 MiB page wherever it starts; smaller room may
  // hold none.
  if (body.capacity() < 2 * kHugePage) return;
  auto start = reinterpret_cast<std::uintptr_t>(body.data());
  auto end = start + body.capacity();
  // Start rounds up and end rounds down, so the advice stays inside the string's own memory: 5 MiB
  // starting 1 MiB past a boundary gives the range from 2 to 6 MiB.
  auto first = (start + kHugePage - 1) & ~(kHugePage - 1);
  auto last = end & ~(kHugePage - 1);
  // Only advice: where the kernel has no huge pages the room works the same.
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

bool reserve(std::string& body, std::size_t room) {
  if (room <= body.capacity()) return true;
  try {
    body.reserve(room);
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  advise_huge_pages(body);
  return true;
}

}  // namespace

std::optional<std::size_t> announced_length(const HttpHeaders& headers) {
  std::optional<std::size_t> length;
  for (const auto& [name, value] : headers) {
    if (name != "content-length") continue;
    // A list of equal values ("42, 42") is the same announcement.
    std::string_view rest = value;
    while (!rest.empty()) {
      auto comma = rest.find(',');
      std::string_view item = rest.substr(0, comma);
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
      while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
      // Nineteen digits stay below 10^19, so the sum below cannot wrap a 64-bit size.
      if (item.empty() || item.size() > 19) return std::nullopt;
      std::size_t number = 0;
      for (char c : item) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + std::size_t(c - '0');
      }
      if (length && *length != number) return std::nullopt;
      length = number;
    }
  }
  return length;
}

// A failure is dropped here because append asks again for the room it needs and reports the
// result.
void presize(std::string& body, std::size_t expected) { reserve(body, expected); }

bool append(std::string& body, std::string_view bytes) {
  const std::size_t needed = body.size() + bytes.size();
  if (needed > body.capacity() &&
      !reserve(body, std::max({needed, body.capacity() * 2, kSmallestGrowth})))
    return false;
  body.append(bytes);
  return true;
}

}  // namespace vexo::http_body
