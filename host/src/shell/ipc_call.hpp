#pragma once
// What the host checks and reads from one bridge request (ipc://localhost/<command>), kept
// apart from WebKit so that every rule can be tested without a window.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "command/command_call.hpp"
#include "result.hpp"
#include "shell/launch_key.hpp"

namespace vexo::shell {

inline constexpr std::string_view kAppOrigin = "vexo://localhost";
inline constexpr std::string_view kKeyHeader = "x-vexo-key";
inline constexpr std::string_view kPageHeader = "x-vexo-page";
// Far deeper than anything the page sends; a deeper argument is refused before it is used.
inline constexpr std::size_t kMaxArgumentDepth = 512;
// Large enough for the biggest attachment in either upload form (raw bytes, or base64 in
// JSON); anything larger is refused before it is held in memory.
inline constexpr std::size_t kMaxCallBody = 160u * 1024 * 1024;

using Headers = std::vector<std::pair<std::string, std::string>>;  // names lower-case

struct CallerFacts {
  std::string_view presented_key;  // the key header, empty when absent
  std::string_view origin;         // the Origin header, empty when absent
  std::string_view document_uri;   // the URI of the window's main-frame document
};

enum class CallerVerdict { accepted, wrong_key, foreign_caller };

// In order: the launch key, then the caller being the main frame of the app origin.
CallerVerdict check_caller(const LaunchKey& key, const CallerFacts& caller);
std::string refusal_text(CallerVerdict verdict);

bool on_app_origin(std::string_view uri);

// The command name from the request path ("/plugin%3Aos%7Chostname" → "plugin:os|hostname").
std::optional<std::string> command_from_path(std::string_view path);

// A JSON argument object, or for an octet-stream body the raw bytes with the call's headers.
Result<CommandArgs> command_args(std::string_view content_type, std::string body,
                                 const Headers& headers);

const std::string* find_header(const Headers& headers, std::string_view lower_name);

// The room a byte body needs, from the length the bridge names in x-vexo-body-length: one byte
// more than the body, so the read that finds its end needs no more. Only a hint: nothing when
// the header is absent, not plain decimal digits or beyond kMaxCallBody, and the body is read
// whole whatever its length turns out to be.
std::optional<std::size_t> announced_body_room(const Headers& headers);

}  // namespace vexo::shell
