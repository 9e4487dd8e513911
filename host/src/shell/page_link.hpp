#pragma once
// The link between the host and the document currently shown in the window. Each committed
// load starts a new generation; whatever belongs to an earlier generation (answers of
// detached commands, channel messages, event listeners) is dropped instead of reaching the
// new document.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "command/command_call.hpp"
#include "shell/main_queue.hpp"

namespace vexo::shell {

class PageLink {
 public:
  // Runs a script in the current document of the window (main thread).
  using Evaluate = std::function<void(const std::string& script)>;
  // Hands one message straight to the document's delivery function, without a script of its
  // own; false when it cannot, and the message then goes as a script (main thread).
  using HandOver = std::function<bool(const std::string& page, std::uint32_t channel,
                                      const std::string& message)>;

  PageLink(MainQueue& main, Evaluate evaluate);

  // Any thread.
  std::uint64_t generation() const { return generation_.load(std::memory_order_acquire); }
  bool is_current(std::uint64_t generation) const { return this->generation() == generation; }
  MainQueue& main() { return main_; }

  // Main thread: from now on messages are handed over this way where it can.
  void hand_over_with(HandOver hand_over) { hand_over_ = std::move(hand_over); }

  // Main thread: a new document was committed, or the window is gone for good.
  std::uint64_t begin_new_page();
  void close();

  // Main thread: hands one message to a channel of the given page, if that page is still the
  // one shown.
  void deliver(std::uint64_t generation, const std::string& page, std::uint32_t channel,
               const std::string& message);

 private:
  MainQueue& main_;
  Evaluate evaluate_;
  HandOver hand_over_;
  std::atomic<std::uint64_t> generation_{1};
};

// A per-call event channel of one page: messages are posted to the main thread in the order
// sent and evaluated there in the same order.
class PageChannel final : public EventChannel {
 public:
  PageChannel(std::shared_ptr<PageLink> link, std::uint64_t generation, std::string page,
              std::uint32_t id);
  bool send(std::string message) override;
  bool alive() const override;
  std::uint32_t id() const { return id_; }

 private:
  std::shared_ptr<PageLink> link_;
  std::uint64_t generation_;
  std::string page_;
  std::uint32_t id_;
};

// How a channel travels inside the arguments: "__CHANNEL__:<id>".
std::optional<std::uint32_t> channel_id_from_json(const nlohmann::json& value);

// The resolver given to a call of one page.
ChannelResolver channel_resolver(std::shared_ptr<PageLink> link, std::uint64_t generation,
                                 std::string page);

// The script that hands one message to the bridge's delivery function.
std::string delivery_script(const std::string& page, std::uint32_t channel,
                            const std::string& message);

}  // namespace vexo::shell
