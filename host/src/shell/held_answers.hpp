#pragma once
// Byte answers of scheme calls that the host holds as sealed memory files until the page's
// bridge takes them through the web-process extension. Each is named by a random ticket, good
// once, only for the document that asked, and only for a while: what a page never takes is
// dropped when it goes away or when its time is up, so nothing held outlives its use.
// Main thread.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "shared_memory/sealed_file.hpp"

namespace vexo::shell {

class HeldAnswers {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kHoldFor{60};

  struct Held {
    shared_memory::UniqueFd fd;
    std::size_t size = 0;
  };

  // The ticket the bridge takes the bytes with; nothing when no random ticket can be had.
  std::optional<std::string> hold(std::uint64_t generation, Held bytes, Clock::time_point now);
  // The bytes, once: nothing for an unknown or used ticket, another document's, or one whose
  // time is up.
  std::optional<Held> take(std::string_view ticket, std::uint64_t generation,
                           Clock::time_point now);
  // Drops what has waited longer than kHoldFor.
  void expire(Clock::time_point now);
  // The document went away: everything held for it goes.
  void clear();

  std::size_t count() const { return held_.size(); }

 private:
  struct Entry {
    std::uint64_t generation = 0;
    Clock::time_point since;
    Held bytes;
  };
  std::unordered_map<std::string, Entry> held_;
};

}  // namespace vexo::shell
