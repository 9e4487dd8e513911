#pragma once
// JSON text read into a value with a bound on how deeply arrays and objects nest. Reading
// itself does not recurse, but copying, comparing and writing a value do: a value nested
// a hundred thousand levels deep overflows the stack of whichever thread touches it next.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace vexo {

enum class JsonRefusal { invalid, too_deep };

struct BoundedJson {
  nlohmann::json value;
  // Set when the text was refused; `value` is then discarded.
  std::optional<JsonRefusal> refusal;
};

// Reads one JSON text. An array or object at depth max_depth + 1 (the outermost is at
// depth 1) stops reading at once.
BoundedJson read_bounded_json(std::string_view text, std::size_t max_depth);

}  // namespace vexo
