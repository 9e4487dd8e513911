/*
 * Parses the JSON body of a DNS-over-HTTPS reply into a DohResponse. The text goes through
 * parse_strict first, then the root and each answer record are read member by member, with
 * read_unsigned checking that numbers fit their fields. The first problem ends the reading and is
 * returned as text, so a caller gets a whole response or none.
 */
#include "net/doh/doh_response.hpp"

#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "command/args.hpp"

namespace vexo {
namespace {

using nlohmann::json;

// Parses without exceptions escaping, refusing an object that names a member twice (the
// JSON library would silently keep the last one).
Result<json> parse_strict(std::string_view body) {
  // One set of member names per object still open, innermost last. The same name in a nested
  // object is therefore no duplicate: {"a":{"x":1},"x":2} passes, {"x":1,"x":2} does not.
  std::vector<std::set<std::string>> keys;
  std::optional<std::string> duplicate;
  json::parser_callback_t watch = [&](int, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::object_start) {
      keys.emplace_back();
    } else if (event == json::parse_event_t::object_end) {
      if (!keys.empty()) keys.pop_back();
    } else if (event == json::parse_event_t::key && !keys.empty() && !duplicate) {
      const auto& name = parsed.get_ref<const std::string&>();
      // insert reports false when the name is already in the set. Only the first duplicate is
      // remembered, for the message.
      if (!keys.back().insert(name).second) duplicate = name;
    }
    // True keeps the parsed element; false would make the library discard it.
    return true;
  };
  try {
    json value = json::parse(body.begin(), body.end(), watch);
    // Checked once the parse has finished, so a syntax error anywhere in the body is reported
    // ahead of a duplicate.
    if (duplicate) return fail("duplicate field `" + *duplicate + "`");
    return value;
  } catch (const json::exception& error) {
    return fail(error.what());
  }
}

Result<std::uint64_t> read_unsigned(const json& value, std::uint64_t max, const char* expected) {
  // Accepts an integer held as signed if it is not negative. Fractions and floating-point forms
  // such as 1.0 are refused as a wrong type.
  bool fits =
      value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0);
  if (!fits) return fail("invalid type: " + args::describe_value(value) + ", expected " + expected);
  auto number = value.get<std::uint64_t>();
  // Guards the narrowing casts in the callers: for a u16 the maximum is 65535, so 65536 is refused
  // instead of wrapping to 0.
  if (number > max)
    return fail("invalid value: integer `" + value.dump() + "`, expected " + expected);
  return number;
}

// An object member by name, or the array element at the same position.
const json* member(const json& record, const char* name, std::size_t index) {
  // A record may also come as an array, with type, TTL and data at positions 0, 1 and 2. An index
  // past the end counts as a missing member.
  if (record.is_array()) return index < record.size() ? &record[index] : nullptr;
  auto found = record.find(name);
  return found == record.end() ? nullptr : &*found;
}

Result<DohAnswer> read_answer(const json& record) {
  if (!record.is_object() && !record.is_array())
    return fail("invalid type: " + args::describe_value(record) + ", expected struct DohAnswer");
  const json* type = member(record, "type", 0);
  const json* ttl = member(record, "TTL", 1);
  const json* data = member(record, "data", 2);
  // Presence of all three is settled before any type is checked, so a missing member is reported
  // ahead of a wrong type.
  if (!type) return fail("missing field `type`");
  if (!ttl) return fail("missing field `TTL`");
  if (!data) return fail("missing field `data`");
  auto type_value = read_unsigned(*type, std::numeric_limits<std::uint16_t>::max(), "u16");
  if (!type_value) return fail(type_value.error());
  auto ttl_value = read_unsigned(*ttl, std::numeric_limits<std::uint64_t>::max(), "u64");
  if (!ttl_value) return fail(ttl_value.error());
  if (!data->is_string())
    return fail("invalid type: " + args::describe_value(*data) + ", expected a string");
  return DohAnswer{std::uint16_t(*type_value), *ttl_value, data->get<std::string>()};
}

}  // namespace

Result<DohResponse> read_doh_response(std::string_view body) {
  auto parsed = parse_strict(body);
  if (!parsed) return fail(parsed.error());
  const json& root = *parsed;
  if (!root.is_object() && !root.is_array())
    return fail("invalid type: " + args::describe_value(root) + ", expected struct DohResponse");
  const json* status = member(root, "Status", 0);
  if (!status) return fail("missing field `Status`");
  auto status_value = read_unsigned(*status, std::numeric_limits<std::uint32_t>::max(), "u32");
  if (!status_value) return fail(status_value.error());

  DohResponse response;
  response.status = std::uint32_t(*status_value);
  const json* answers = member(root, "Answer", 1);
  // Without an Answer member the response is valid and has no answers; an Answer of null is
  // present and fails the array check below.
  if (!answers) return response;
  if (!answers->is_array())
    return fail("invalid type: " + args::describe_value(*answers) + ", expected a sequence");
  for (const json& record : *answers) {
    auto answer = read_answer(record);
    // One malformed record rejects the whole response, even if its type is one the caller would
    // skip.
    if (!answer) return fail(answer.error());
    response.answers.push_back(std::move(answer).value());
  }
  return response;
}

}  // namespace vexo
