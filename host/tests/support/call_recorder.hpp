#pragma once
// A command call whose answer the test can wait for: which answer came, and on which
// thread it was given.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "command/command_call.hpp"

namespace vexo::testing {

struct RecordedAnswer {
  Answer answer;
  std::thread::id thread;

  bool is_json() const { return std::holds_alternative<nlohmann::json>(answer); }
  const nlohmann::json& json() const { return std::get<nlohmann::json>(answer); }
  bool is_reject() const { return std::holds_alternative<RejectAnswer>(answer); }
  const std::string& rejection() const { return std::get<RejectAnswer>(answer).message; }
};

class CallRecorder {
 public:
  CallRecorder() : shared_(std::make_shared<Shared>()) {}

  // A call of `name` whose answers land in this recorder.
  CommandCall call(std::string name, CommandArgs args) const {
    CommandCall call;
    call.name = std::move(name);
    call.args = std::move(args);
    call.responder = Responder([shared = shared_](Answer answer) {
      std::lock_guard lock(shared->mutex);
      ++shared->count;
      if (!shared->first)
        shared->first = RecordedAnswer{std::move(answer), std::this_thread::get_id()};
      shared->changed.notify_all();
    });
    return call;
  }

  // The first answer, waiting up to `timeout` for it.
  std::optional<RecordedAnswer> wait(
      std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    std::unique_lock lock(shared_->mutex);
    shared_->changed.wait_for(lock, timeout, [&] { return shared_->first.has_value(); });
    return shared_->first;
  }

  // The answer given so far, without waiting.
  std::optional<RecordedAnswer> now() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->first;
  }

  int answers() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->count;
  }

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<RecordedAnswer> first;
    int count = 0;
  };
  std::shared_ptr<Shared> shared_;
};

}  // namespace vexo::testing
