/*
 * Turns the raw parts of a bridge request into a verdict, a command name and arguments, using only
 * what is passed in. Refusals come back as values, such as a verdict, an empty optional or a
 * failed Result, and the caller turns them into an answer.
 */
#include "shell/ipc_call.hpp"

#include <glib.h>

#include "command/bounded_json.hpp"
#include "shell/gobject_ptr.hpp"

namespace vexo::shell {

bool on_app_origin(std::string_view uri) {
  if (!uri.starts_with(kAppOrigin)) return false;
  std::string_view rest = uri.substr(kAppOrigin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

CallerVerdict check_caller(const LaunchKey& key, const CallerFacts& caller) {
  if (!key.matches(caller.presented_key)) return CallerVerdict::wrong_key;
  // A document of another origin (a sandboxed frame, a page navigated elsewhere) presents
  // another Origin; the window's own document must also still be the app.
  if (caller.origin != kAppOrigin || !on_app_origin(caller.document_uri))
    return CallerVerdict::foreign_caller;
  return CallerVerdict::accepted;
}

std::string refusal_text(CallerVerdict verdict) {
  switch (verdict) {
    case CallerVerdict::wrong_key:
      return "IPC call refused: missing or invalid key";
    case CallerVerdict::foreign_caller:
      return "IPC call refused: the caller is not the main frame of the app origin";
    case CallerVerdict::accepted:
      break;
  }
  return {};
}

std::optional<std::string> command_from_path(std::string_view path) {
  if (path.starts_with('/')) path.remove_prefix(1);
  if (path.empty()) return std::nullopt;
  // Null for a malformed escape and for an escaped NUL, so "%00" cannot cut a name short.
  GCharPtr decoded(g_uri_unescape_segment(path.data(), path.data() + path.size(), nullptr));
  if (!decoded) return std::nullopt;
  std::string name(decoded.get());
  if (name.empty()) return std::nullopt;
  return name;
}

const std::string* find_header(const Headers& headers, std::string_view lower_name) {
  // The comparison is exact and relies on names already being lower-case. With a repeated header,
  // the first one wins. The pointer refers into `headers` and lasts only as long as they do.
  for (const auto& [name, value] : headers)
    if (name == lower_name) return &value;
  return nullptr;
}

std::optional<std::size_t> announced_body_room(const Headers& headers) {
  const std::string* length = find_header(headers, "x-vexo-body-length");
  // Ten digits hold every length up to the limit and cannot overflow.
  if (!length || length->empty() || length->size() > 10) return std::nullopt;
  std::size_t value = 0;
  for (char c : *length) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + std::size_t(c - '0');
  }
  if (value > kMaxCallBody) return std::nullopt;
  // An announced "100" gives 101, and "0" gives 1.
  return value + 1;
}

Result<CommandArgs> command_args(std::string_view content_type, std::string body,
                                 const Headers& headers) {
  // Parameters are cut off: "application/json; charset=utf-8" leaves "application/json". Without a
  // semicolon, find gives npos and the whole text stays. Any type other than octet-stream is read
  // as JSON.
  std::string_view type = content_type.substr(0, content_type.find(';'));
  if (type == "application/octet-stream") {
    RawBody raw;
    raw.bytes = std::move(body);
    raw.headers = headers;
    return CommandArgs(std::move(raw));
  }
  // Empty text is not valid JSON, so a call without a body gets an empty argument object instead
  // of a refusal.
  if (body.empty()) return CommandArgs(nlohmann::json::object());
  auto parsed = read_bounded_json(body, kMaxArgumentDepth);
  if (!parsed.refusal) return CommandArgs(std::move(parsed.value));
  switch (*parsed.refusal) {
    case JsonRefusal::too_deep:
      return fail("IPC call refused: the arguments nest deeper than " +
                  std::to_string(kMaxArgumentDepth) + " levels");
    case JsonRefusal::invalid:
      break;
  }
  return fail("IPC call refused: the arguments are not valid JSON");
}

}  // namespace vexo::shell
