#pragma once
// How a command's answer becomes the bridge's HTTP answer: JSON (a value, or a text the
// command serialised itself) as application/json, raw bytes as application/octet-stream, a
// rejection as plain text with an error status — each open to the app origin only.
#include <string>

#include "command/responder.hpp"
#include "shell/scheme_response.hpp"

namespace vexo::shell {

SchemeAnswer ipc_answer(Answer answer);

// A plain-text answer: rejections, and the bridge's own refusals.
SchemeAnswer ipc_text_answer(int status, std::string text);

// An answer without a body (a preflight's).
SchemeAnswer ipc_empty_answer(int status);

}  // namespace vexo::shell
