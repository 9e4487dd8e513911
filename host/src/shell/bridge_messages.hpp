#pragma once
// The host's side of the shared-memory path for large bytes (shell/bridge_wire.hpp): the
// extension's user messages, checked like a scheme call (the launch key, the caller being the
// main frame of the app origin, then the grant or the dispatcher), their bodies read from the
// sealed files they bring, their answers sent back the same way; and the scheme's large byte
// answers held for the bridge to take.
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "command/responder.hpp"
#include "shell/held_answers.hpp"
#include "shell/ipc_call.hpp"
#include "shell/page_link.hpp"
#include "shell/scheme_response.hpp"

namespace vexo::shell {

class Shell;

// Before the context starts its web process: where the extension is, the sandbox opened to
// that folder (read-only), and its word that it is in place listened for. Then the view's
// messages from it. Nothing when the path is off.
void set_up_large_bytes(Shell& shell, WebKitWebContext* context);
void listen_for_large_bytes(Shell& shell, WebKitWebView* view);

// The app's page has loaded: when the extension never said it is in place, says once that
// the page keeps to the scheme.
void large_bytes_page_loaded(Shell& shell);

// Main thread. Hands one channel or event message to the page through the extension once it is
// in place in the web process; false when it is not, or the text cannot travel as a message
// string (not UTF-8), and the message must go as a script.
bool hand_over_through_extension(Shell& shell, WebKitWebView* view, const std::string& page,
                                 std::uint32_t channel, const std::string& message);

// Where a scheme call's large byte answer may be held: only when the call said its bridge can
// take one and the path is on.
struct HoldingPlace {
  std::weak_ptr<HeldAnswers> held;
  std::size_t from = 0;  // 0: never held
  std::shared_ptr<PageLink> link;
  std::uint64_t generation = 0;
};
HoldingPlace holding_place(Shell& shell, const Headers& call_headers);

// Any thread. Whether the answer is one to hold: bytes, from the place's size on.
bool is_held(const HoldingPlace& place, const Answer& answer);

// Any thread, for an answer that is held: its bytes are sealed off the main thread and held;
// `finish` then runs on the main thread with the ticket answer, or with the bytes as they are
// when no memory file could be had.
void hold_large_answer(const HoldingPlace& place, Answer& answer,
                       std::function<void(SchemeAnswer)> finish);

}  // namespace vexo::shell
