/*
 * Checks a JSON value member by member and fills a request from it. The first member of a wrong
 * type ends the reading with its error; only after all members have passed are the two required
 * ones checked for presence.
 */
#include "net/http/fetch_request.hpp"

#include "command/args.hpp"

namespace vexo {
namespace {

Error invalid_type(const nlohmann::json& v, const std::string& expected) {
  return fail("invalid type: " + args::describe_value(v) + ", expected " + expected);
}

Error missing(const std::string& field) { return fail("missing field `" + field + "`"); }

}  // namespace

Result<FetchRequest> read_fetch_request(const nlohmann::json& value) {
  if (!value.is_object()) return invalid_type(value, "struct HttpRequest");
  FetchRequest request;
  // Presence is tracked apart from the strings, since an empty string counts as given.
  bool have_method = false, have_url = false;
  // Members in the reader's order; unknown ones are ignored.
  for (const auto& [key, v] : value.items()) {
    if (key == "method" || key == "url") {
      if (v.is_null()) continue;  // null counts as missing
      if (!v.is_string()) return invalid_type(v, "a string");
      (key == "method" ? request.method : request.url) = v.get<std::string>();
      (key == "method" ? have_method : have_url) = true;
    } else if (key == "headers") {
      // Unlike the optional members below, a null here is an error; leaving the member out gives
      // an empty map.
      if (!v.is_object()) return invalid_type(v, "a map");
      for (const auto& [name, header] : v.items()) {
        if (!header.is_string()) return invalid_type(header, "a string");
        request.headers[name] = header.get<std::string>();
      }
    } else if (key == "body") {
      if (v.is_null()) continue;
      if (!v.is_string()) return invalid_type(v, "a string");
      request.body = v.get<std::string>();
    } else if (key == "timeoutMs") {
      if (v.is_null()) continue;
      // A JSON reader may hold a non-negative integer as signed.
      if (v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0)) {
        request.timeout_ms = v.get<std::uint64_t>();
      } else if (v.is_number_integer()) {
        // A negative integer has the right type but a wrong value, so -5 gives "invalid value:
        // integer `-5`, expected u64", while 1.5 is reported as an invalid type.
        return fail("invalid value: integer `" + v.dump() + "`, expected u64");
      } else {
        return invalid_type(v, "u64");
      }
    }
  }
  // With both absent, the method is the one reported.
  if (!have_method) return missing("method");
  if (!have_url) return missing("url");
  return request;
}

}  // namespace vexo
