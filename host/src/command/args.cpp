/*
 * Looks up a command's argument by key in the call's JSON and checks its type, or builds the
 * refusal the page sees. The typed readers go through value() first, so a missing key or a bytes
 * payload is refused before the type is judged. Pointers returned from here point into call.args
 * and hold only while those arguments stay in place and unchanged.
 */
#include "command/args.hpp"

#include <cmath>

#include "overloaded.hpp"

namespace vexo::args {

std::string invalid_args(const std::string& command, const std::string& key,
                         const std::string& reason) {
  return "invalid args `" + key + "` for command `" + command + "`: " + reason;
}

// Strings are written with the replace handler because dump() otherwise throws on invalid UTF-8.
// Arrays and maps are named without their contents, which keeps the refusal short.
std::string describe_value(const nlohmann::json& v) {
  if (v.is_number_integer() || v.is_number_unsigned()) return "integer `" + v.dump() + "`";
  if (v.is_number_float()) return "floating point `" + v.dump() + "`";
  if (v.is_string())
    return "string " + v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (v.is_boolean()) return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
  if (v.is_null()) return "null";
  if (v.is_array()) return "sequence";
  return "map";
}

const nlohmann::json* json_object(const CommandCall& call) {
  return std::visit(
      overloaded{
          [](const nlohmann::json& json) { return json.is_object() ? &json : nullptr; },
          [](const RawBody&) -> const nlohmann::json* { return nullptr; },
      },
      call.args);
}

Result<const nlohmann::json*> value(const CommandCall& call, const std::string& key) {
  using Found = Result<const nlohmann::json*>;
  return std::visit(
      overloaded{
          [&](const nlohmann::json& json) -> Found {
            // JSON that is no object gets the missing-key text too. A key that is present with
            // null counts as found, so it is the typed reader that refuses it.
            if (json.is_object()) {
              auto found = json.find(key);
              if (found != json.end()) return &*found;
            }
            return fail(invalid_args(call.name, key,
                                     "command " + call.name + " missing required key " + key));
          },
          [&](const RawBody&) -> Found {
            return fail(invalid_args(call.name, key,
                                     "command " + call.name + " expected a value for key " + key +
                                         " but the IPC call used a bytes payload"));
          },
      },
      call.args);
}

Result<std::string> string(const CommandCall& call, const std::string& key) {
  auto found = value(call, key);
  if (!found) return fail(found.error());
  const nlohmann::json& v = **found;
  if (!v.is_string())
    return fail(
        invalid_args(call.name, key, "invalid type: " + describe_value(v) + ", expected a string"));
  return v.get<std::string>();
}

Result<std::uint32_t> u32(const CommandCall& call, const std::string& key) {
  auto found = value(call, key);
  if (!found) return fail(found.error());
  const nlohmann::json& v = **found;
  // Parsed JSON holds non-negative integers as unsigned, values built in code as signed:
  // judge the number, not how it is held.
  if (v.is_number_integer()) {
    // 4294967295 passes and 4294967296 does not; a signed -1 fails the lower bound and is refused
    // as an invalid value.
    bool in_range = v.is_number_unsigned()
                        ? v.get<std::uint64_t>() <= 0xFFFFFFFFull
                        : v.get<std::int64_t>() >= 0 && v.get<std::int64_t>() <= 0xFFFFFFFFll;
    if (in_range) return static_cast<std::uint32_t>(v.get<std::uint64_t>());
    return fail(
        invalid_args(call.name, key, "invalid value: integer `" + v.dump() + "`, expected u32"));
  }
  // A float is refused even when it is whole: 5.0 gives "invalid type: floating point `5.0`,
  // expected u32".
  return fail(
      invalid_args(call.name, key, "invalid type: " + describe_value(v) + ", expected u32"));
}

}  // namespace vexo::args
