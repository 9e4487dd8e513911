/*
 * Carries messages from command threads to the document in the window and drops those meant for an
 * earlier one. A PageChannel remembers the generation it was made for and posts each message to
 * the main queue, where PageLink::deliver compares generations again. It tries the direct
 * hand-over first and falls back to a script. channel_resolver makes such channels from the ids
 * found in a call's arguments.
 */
#include "shell/page_link.hpp"

#include <charconv>
#include <limits>

#include "shell/bridge_wire.hpp"

namespace vexo::shell {

namespace {
constexpr std::uint64_t kClosed = std::numeric_limits<std::uint64_t>::max();
constexpr std::string_view kChannelPrefix = "__CHANNEL__:";

std::string js_string(const std::string& text) {
  // ASCII-only JSON text is also a valid script string literal.
  return nlohmann::json(text).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}
}  // namespace

PageLink::PageLink(MainQueue& main, Evaluate evaluate)
    : main_(main), evaluate_(std::move(evaluate)) {}

std::uint64_t PageLink::begin_new_page() {
  std::uint64_t current = generation();
  // Closing is final: the maximum plus one would wrap to 0 and bring the link back to life.
  if (current == kClosed) return current;
  generation_.store(current + 1, std::memory_order_release);
  return current + 1;
}

void PageLink::close() { generation_.store(kClosed, std::memory_order_release); }

void PageLink::deliver(std::uint64_t generation, const std::string& page, std::uint32_t channel,
                       const std::string& message) {
  // The page may have changed since the message was posted. The second test matters because on a
  // closed link kClosed itself counts as current.
  if (!is_current(generation) || generation == kClosed) return;
  // Each script is a program of its own for the engine to compile and keep in its code cache;
  // a busy chat hands over thousands of them, so they go as scripts only where they must.
  if (hand_over_ && hand_over_(page, channel, message)) return;
  if (evaluate_) evaluate_(delivery_script(page, channel, message));
}

std::string delivery_script(const std::string& page, std::uint32_t channel,
                            const std::string& message) {
  // The guard before the call makes the script do nothing in a document that lacks the function.
  const std::string function = std::string("window.") + wire::kDeliverGlobal;
  return function + "&&" + function + "(" + js_string(page) + "," + std::to_string(channel) + "," +
         js_string(message) + ");";
}

PageChannel::PageChannel(std::shared_ptr<PageLink> link, std::uint64_t generation, std::string page,
                         std::uint32_t id)
    : link_(std::move(link)), generation_(generation), page_(std::move(page)), id_(id) {}

bool PageChannel::alive() const { return link_->is_current(generation_); }

bool PageChannel::send(std::string message) {
  // True means the message was queued, not that it arrived.
  if (!alive()) return false;
  link_->main().post(
      [link = link_, generation = generation_, page = page_, id = id_,
       message = std::move(message)] { link->deliver(generation, page, id, message); });
  return true;
}

std::optional<std::uint32_t> channel_id_from_json(const nlohmann::json& value) {
  if (!value.is_string()) return std::nullopt;
  const auto& text = value.get_ref<const std::string&>();
  if (!text.starts_with(kChannelPrefix)) return std::nullopt;
  std::string_view digits = std::string_view(text).substr(kChannelPrefix.size());
  std::uint32_t id = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  // from_chars stops at the first non-digit, so "12x" reads 12 but leaves `end` short and is
  // refused; 4294967296 overflows and sets the error.
  if (error != std::errc() || end != digits.data() + digits.size() || digits.empty())
    return std::nullopt;
  return id;
}

ChannelResolver channel_resolver(std::shared_ptr<PageLink> link, std::uint64_t generation,
                                 std::string page) {
  return [link = std::move(link), generation,
          page = std::move(page)](const nlohmann::json& value) -> std::shared_ptr<EventChannel> {
    auto id = channel_id_from_json(value);
    if (!id) return nullptr;
    return std::make_shared<PageChannel>(link, generation, page, *id);
  };
}

}  // namespace vexo::shell
