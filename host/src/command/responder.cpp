/*
 * Passes one call's answer to its sink at most once, whichever thread answers first. A call
 * dropped unanswered is rejected when the last holder of the shared state goes.
 */
#include "command/responder.hpp"

namespace vexo {

struct Responder::State {
  Sink sink;
  std::atomic<bool> answered{false};

  ~State() {
    if (!answered.exchange(true) && sink) sink(RejectAnswer{"command ended without an answer"});
  }
};

Responder::Responder(Sink sink) : state_(std::make_shared<State>()) {
  state_->sink = std::move(sink);
}

void Responder::deliver(Answer answer) const {
  // exchange() tests and sets the flag in one step, so of two racing answers only one reaches the
  // sink.
  if (!state_ || state_->answered.exchange(true)) return;
  if (state_->sink) state_->sink(std::move(answer));
}

void Responder::resolve(nlohmann::json value) const { deliver(std::move(value)); }
void Responder::resolve_bytes(std::string bytes) const { deliver(BytesAnswer{std::move(bytes)}); }
void Responder::resolve_json_text(std::string compact_json) const {
  deliver(JsonTextAnswer{std::move(compact_json)});
}
void Responder::reject(std::string message) const { deliver(RejectAnswer{std::move(message)}); }
bool Responder::answered() const { return state_ && state_->answered.load(); }

}  // namespace vexo
