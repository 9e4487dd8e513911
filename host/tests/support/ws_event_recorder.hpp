#pragma once
// A page's event channel for socket tests: keeps every event in order, and can play a
// page that has gone away.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "command/command_call.hpp"

namespace vexo::testing {

class WsEventRecorder : public EventChannel {
 public:
  bool send(std::string message) override {
    if (!alive_) return false;
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(message));
    changed_.notify_all();
    return true;
  }
  bool alive() const override { return alive_; }

  // From now on nothing is delivered and alive() answers false, as for a reloaded page.
  void go_away() { alive_ = false; }

  std::vector<std::string> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

  // The events of one type, parsed.
  std::vector<nlohmann::json> of_type(const std::string& type) const {
    std::vector<nlohmann::json> out;
    for (const auto& text : events()) {
      auto event = nlohmann::json::parse(text);
      if (event["type"] == type) out.push_back(std::move(event));
    }
    return out;
  }

  // Waits until `done` holds for the events so far; false on time-out.
  bool wait_until(const std::function<bool(const std::vector<std::string>&)>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return done(events_); });
  }

  bool wait_for_messages(std::size_t count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    return wait_until(
        [count](const std::vector<std::string>& events) {
          std::size_t seen = 0;
          for (const auto& e : events)
            if (e.rfind(R"({"type":"message")", 0) == 0) ++seen;
          return seen >= count;
        },
        timeout);
  }

  bool wait_for_closed(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    return wait_until(
        [](const std::vector<std::string>& events) {
          for (const auto& e : events)
            if (e.rfind(R"({"type":"closed")", 0) == 0) return true;
          return false;
        },
        timeout);
  }

 private:
  std::atomic<bool> alive_{true};
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> events_;
};

}  // namespace vexo::testing
