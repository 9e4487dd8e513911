#pragma once
// The answer handle of one command call: answered exactly once, with JSON, raw bytes or
// a plain-text rejection. A second answer is dropped; a handle destroyed without an
// answer rejects the call, so a failure path can never leave the page waiting.
#include <atomic>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>

namespace vexo {

struct BytesAnswer {
  std::string bytes;
};

struct RejectAnswer {
  std::string message;
};

// A JSON answer already serialised, for answers whose member order matters (nlohmann::json
// keeps object members sorted by name).
struct JsonTextAnswer {
  std::string text;
};

using Answer = std::variant<nlohmann::json, BytesAnswer, RejectAnswer, JsonTextAnswer>;

class Responder {
 public:
  using Sink = std::function<void(Answer)>;

  Responder() = default;
  explicit Responder(Sink sink);

  void resolve(nlohmann::json value) const;
  void resolve_bytes(std::string bytes) const;
  void resolve_json_text(std::string compact_json) const;
  void reject(std::string message) const;

  // True once an answer was given through any copy of this handle.
  bool answered() const;

 private:
  struct State;
  void deliver(Answer answer) const;
  std::shared_ptr<State> state_;
};

}  // namespace vexo
