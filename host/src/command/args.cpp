#include "command/args.hpp"

#include <cmath>

namespace vexo::args {

std::string invalid_args(const std::string& command, const std::string& key,
                         const std::string& reason) {
  return "invalid args `" + key + "` for command `" + command + "`: " + reason;
}

namespace {
std::string type_name(const nlohmann::json& v) {
  if (v.is_number_integer() || v.is_number_unsigned()) return "integer `" + v.dump() + "`";
  if (v.is_number_float()) return "floating point `" + v.dump() + "`";
  if (v.is_string()) return "string " + v.dump();
  if (v.is_boolean()) return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
  if (v.is_null()) return "null";
  if (v.is_array()) return "a sequence";
  return "a map";
}
}  // namespace

Result<nlohmann::json> value(const CommandCall& call, const std::string& key) {
  if (std::holds_alternative<RawBody>(call.args)) {
    return fail(invalid_args(call.name, key,
                             "command " + call.name + " expected a value for key " + key +
                                 " but the IPC call used a bytes payload"));
  }
  const auto& object = std::get<nlohmann::json>(call.args);
  if (object.is_object()) {
    auto found = object.find(key);
    if (found != object.end()) return *found;
  }
  return fail(
      invalid_args(call.name, key, "command " + call.name + " missing required key " + key));
}

Result<std::string> string(const CommandCall& call, const std::string& key) {
  auto v = value(call, key);
  if (!v) return fail(v.error());
  if (!v->is_string())
    return fail(
        invalid_args(call.name, key, "invalid type: " + type_name(*v) + ", expected a string"));
  return v->get<std::string>();
}

Result<std::uint32_t> u32(const CommandCall& call, const std::string& key) {
  auto v = value(call, key);
  if (!v) return fail(v.error());
  if (v->is_number_unsigned()) {
    auto n = v->get<std::uint64_t>();
    if (n <= 0xFFFFFFFFull) return static_cast<std::uint32_t>(n);
    return fail(
        invalid_args(call.name, key, "invalid value: integer `" + v->dump() + "`, expected u32"));
  }
  if (v->is_number_integer())
    return fail(
        invalid_args(call.name, key, "invalid value: integer `" + v->dump() + "`, expected u32"));
  return fail(invalid_args(call.name, key, "invalid type: " + type_name(*v) + ", expected u32"));
}

Result<nlohmann::json> object(const CommandCall& call, const std::string& key) {
  auto v = value(call, key);
  if (!v) return fail(v.error());
  if (!v->is_object())
    return fail(
        invalid_args(call.name, key, "invalid type: " + type_name(*v) + ", expected a map"));
  return std::move(v).value();
}

}  // namespace vexo::args
