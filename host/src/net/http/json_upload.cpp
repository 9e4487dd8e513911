/*
 * Reads an upload description from an array or an object and returns at the first error. Both
 * forms share the same string readers, so a wrong type gives the same text in either. Nothing is
 * checked beyond types and presence: the URL, the method and the base64 stay as given.
 */
#include "net/http/json_upload.hpp"

#include "command/args.hpp"

namespace vexo {
namespace {

Error invalid_type(const nlohmann::json& v, const std::string& expected) {
  return fail("invalid type: " + args::describe_value(v) + ", expected " + expected);
}

Result<std::string> text(const nlohmann::json& v) {
  if (!v.is_string()) return invalid_type(v, "a string");
  return v.get<std::string>();
}

// Null counts as absent, so the array form can leave out a method or content type while keeping
// its four places.
Result<std::optional<std::string>> optional_text(const nlohmann::json& v) {
  if (v.is_null()) return std::optional<std::string>();
  auto t = text(v);
  if (!t) return fail(t.error());
  return std::optional<std::string>(std::move(t).value());
}

}  // namespace

Result<JsonUpload> read_json_upload(const nlohmann::json& value) {
  JsonUpload upload;
  if (value.is_array()) {
    // The length is checked first because indexing a const array past its end is undefined.
    if (value.size() != 4)
      return fail("invalid length " + std::to_string(value.size()) +
                  ", expected struct JsonUpload with 4 elements");
    auto url = text(value[0]);
    if (!url) return fail(url.error());
    auto method = optional_text(value[1]);
    if (!method) return fail(method.error());
    auto content_type = optional_text(value[2]);
    if (!content_type) return fail(content_type.error());
    auto data = text(value[3]);
    if (!data) return fail(data.error());
    return JsonUpload{std::move(*url), std::move(*method), std::move(*content_type),
                      std::move(*data)};
  }
  if (!value.is_object()) return invalid_type(value, "struct JsonUpload");

  // Flags rather than emptiness tests: an empty string is a present field and is accepted.
  bool have_url = false, have_data = false;
  // A wrong type is reported from inside the loop, so it wins over a missing field.
  for (const auto& [key, v] : value.items()) {
    if (key == "url" || key == "data") {
      auto t = text(v);
      if (!t) return fail(t.error());
      (key == "url" ? upload.url : upload.data) = std::move(t).value();
      (key == "url" ? have_url : have_data) = true;
    } else if (key == "method" || key == "contentType") {
      auto t = optional_text(v);
      if (!t) return fail(t.error());
      (key == "method" ? upload.method : upload.content_type) = std::move(t).value();
    }
  }
  if (!have_url) return fail("missing field `url`");
  if (!have_data) return fail("missing field `data`");
  return upload;
}

}  // namespace vexo
