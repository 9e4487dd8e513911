#pragma once
// Argument extraction with the texts the page sees:
//   invalid args `<key>` for command `<name>`: <reason>
// where the reason is the missing-key text, the bytes-payload text, or the JSON reader's
// own message for a value of the wrong type or range.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "command/command_call.hpp"
#include "result.hpp"

namespace vexo::args {

std::string invalid_args(const std::string& command, const std::string& key,
                         const std::string& reason);

// How the JSON reader names a value in its type messages: integer `5`, string "x", map, ...
std::string describe_value(const nlohmann::json& value);

// The JSON value of a required key, where it lies in the call's arguments (the missing-key
// and bytes-payload checks only). Never copied: the page decides how large it is.
Result<const nlohmann::json*> value(const CommandCall& call, const std::string& key);

// The call's JSON argument object; nothing for a raw byte body or JSON that is no object.
const nlohmann::json* json_object(const CommandCall& call);

Result<std::string> string(const CommandCall& call, const std::string& key);
Result<std::uint32_t> u32(const CommandCall& call, const std::string& key);

}  // namespace vexo::args
