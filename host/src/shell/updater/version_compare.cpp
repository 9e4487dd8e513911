#include "shell/updater/version_compare.hpp"

#include <cstdint>

namespace vexo::shell {

namespace {

// The part's leading decimal digits (after an optional sign, as the page's parseInt reads
// them); none count as 0. Huge numbers saturate rather than wrap.
std::int64_t leading_integer(std::string_view part) {
  std::size_t i = 0;
  while (i < part.size() && (part[i] == ' ' || part[i] == '\t' || part[i] == '\n')) ++i;
  bool negative = false;
  if (i < part.size() && (part[i] == '-' || part[i] == '+')) negative = part[i++] == '-';
  std::int64_t value = 0;
  bool any = false;
  for (; i < part.size() && part[i] >= '0' && part[i] <= '9'; ++i) {
    any = true;
    if (value < (INT64_MAX - 9) / 10) value = value * 10 + (part[i] - '0');
  }
  if (!any) return 0;
  return negative ? -value : value;
}

std::string_view next_part(std::string_view& rest, bool& done) {
  auto dot = rest.find('.');
  std::string_view part = rest.substr(0, dot);
  if (dot == std::string_view::npos) {
    done = true;
    rest = {};
  } else {
    rest.remove_prefix(dot + 1);
  }
  return part;
}

}  // namespace

int compare_versions(std::string_view a, std::string_view b) {
  bool a_done = false, b_done = false;
  while (!a_done || !b_done) {
    std::int64_t x = a_done ? 0 : leading_integer(next_part(a, a_done));
    std::int64_t y = b_done ? 0 : leading_integer(next_part(b, b_done));
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

}  // namespace vexo::shell
