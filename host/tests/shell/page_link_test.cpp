/*
 * Messages from worker code reach a page by way of the default GLib main context, and these tests
 * play that context themselves by pumping it. A PageLink carries a generation number and channels
 * are resolved for one generation, so replacing the page or closing the link ends them, including
 * messages already queued. The later tests cover the pieces around that path: parsing channel ids,
 * quoting a message into a script, and an event bus that fans JSON out to channels.
 */
#include "shell/page_link.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "shell/event_bus.hpp"
#include "shell/main_queue.hpp"

namespace vexo::shell {
namespace {

// Runs the default main context until `done` holds or a second has passed.
template <class F>
bool pump_until(F done) {
  // The iterations do not block, because a blocking one with no ready source could sleep past the
  // deadline.
  gint64 deadline = g_get_monotonic_time() + G_USEC_PER_SEC;
  while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
  // Asked once more, so a condition that came true in the very last iteration still counts.
  return done();
}

TEST(MainQueue, RunsPostsFromManyThreadsEachInOrder) {
  MainQueue queue;
  constexpr int kThreads = 4;
  constexpr int kPosts = 500;
  std::vector<std::vector<int>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // t and i are copied because a callback can run after the loop has moved on; seen and queue
      // outlive every callback that is waited for here.
      for (int i = 0; i < kPosts; ++i) queue.post([&, t, i] { seen[t].push_back(i); });
    });
  // With the posters joined first, all 2000 posts have been made before the context is pumped, so
  // none may depend on the loop already running.
  for (auto& thread : threads) thread.join();
  ASSERT_TRUE(pump_until([&] {
    for (const auto& s : seen)
      if (s.size() < kPosts) return false;
    return true;
  }));
  for (const auto& s : seen)
    for (int i = 0; i < kPosts; ++i) ASSERT_EQ(s[i], i);
}

struct Fixture : testing::Test {
  MainQueue queue;
  std::vector<std::string> scripts;
  // Declared last because its initialiser uses queue and its callback writes to scripts; members
  // are built in this order and destroyed in reverse.
  std::shared_ptr<PageLink> link =
      std::make_shared<PageLink>(queue, [this](const std::string& s) { scripts.push_back(s); });
};

TEST_F(Fixture, AChannelDeliversInOrderUntilItsPageIsReplaced) {
  // The resolver is tied to the generation current at this moment and to the page id, which both
  // end up deciding where a message may go.
  auto resolve = channel_resolver(link, link->generation(), "page-1");
  auto channel = resolve("__CHANNEL__:7");
  ASSERT_NE(channel, nullptr);
  EXPECT_TRUE(channel->alive());
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(channel->send("{\"n\":" + std::to_string(i) + "}"));
  ASSERT_TRUE(pump_until([&] { return scripts.size() == 3; }));
  EXPECT_EQ(scripts[0], delivery_script("page-1", 7, "{\"n\":0}"));
  EXPECT_EQ(scripts[2], delivery_script("page-1", 7, "{\"n\":2}"));

  // Queued before the reload, carried out after it: dropped, never shown to the new page.
  EXPECT_TRUE(channel->send("late"));
  link->begin_new_page();
  EXPECT_FALSE(channel->alive());
  EXPECT_FALSE(channel->send("after"));
  // A condition that is never true pumps for the full second, which gives the late message every
  // chance to show up wrongly.
  pump_until([] { return false; });
  EXPECT_EQ(scripts.size(), 3u);
}

TEST_F(Fixture, MessagesGoStraightToThePageWhereTheyCanAndAsScriptsWhereNot) {
  // The way straight to the page refuses every third message: those go as scripts, and the
  // page still hears every message once, in the order sent.
  std::vector<std::string> heard;
  int offered = 0;
  link->hand_over_with(
      [&](const std::string& page, std::uint32_t channel, const std::string& message) {
        EXPECT_EQ(page, "page-1");
        EXPECT_EQ(channel, 4u);
        // Message i is offer i + 1, so offers 3, 6 and 9 are refused and messages 2, 5 and 8 must
        // arrive as scripts instead.
        if (++offered % 3 == 0) return false;
        heard.push_back(message);
        return true;
      });
  auto channel = channel_resolver(link, link->generation(), "page-1")("__CHANNEL__:4");
  ASSERT_NE(channel, nullptr);
  for (int i = 0; i < 9; ++i) EXPECT_TRUE(channel->send(std::to_string(i)));
  ASSERT_TRUE(pump_until([&] { return heard.size() + scripts.size() == 9; }));
  EXPECT_EQ(heard, (std::vector<std::string>{"0", "1", "3", "4", "6", "7"}));
  EXPECT_EQ(scripts, (std::vector<std::string>{delivery_script("page-1", 4, "2"),
                                               delivery_script("page-1", 4, "5"),
                                               delivery_script("page-1", 4, "8")}));

  // A message for a page that has gone is offered to neither.
  EXPECT_TRUE(channel->send("late"));
  link->begin_new_page();
  pump_until([] { return false; });
  // Had the late message been offered, this count would be 10.
  EXPECT_EQ(offered, 9);
  EXPECT_EQ(scripts.size(), 3u);
}

TEST_F(Fixture, AClosedWindowEndsEveryChannel) {
  auto channel = channel_resolver(link, link->generation(), "p")("__CHANNEL__:1");
  link->close();
  EXPECT_FALSE(channel->alive());
  EXPECT_EQ(link->begin_new_page(), link->generation());  // stays closed
  EXPECT_FALSE(channel->send("x"));
}

TEST(ChannelId, OnlyTheChannelForm) {
  EXPECT_EQ(channel_id_from_json("__CHANNEL__:12"), 12u);
  // Each value breaks one rule: no digits, trailing text, a sign, a number beyond 32 bits, another
  // prefix, or a JSON value that is not a string.
  for (nlohmann::json value :
       {nlohmann::json("__CHANNEL__:"), nlohmann::json("__CHANNEL__:1x"),
        nlohmann::json("__CHANNEL__:-1"), nlohmann::json("__CHANNEL__:99999999999"),
        nlohmann::json("channel:1"), nlohmann::json(12), nlohmann::json::object()})
    EXPECT_EQ(channel_id_from_json(value), std::nullopt) << value.dump();
}

TEST(DeliveryScript, CarriesAnyTextAsAStringLiteral) {
  // Joins a quote that would end the literal, a closing script tag, the U+2028 line separator and
  // a byte that is not valid UTF-8.
  std::string hostile = "\");alert(1);//</script>\u2028\xff";
  std::string script = delivery_script("p\"", 3, hostile);
  EXPECT_EQ(script.find("alert(1);//</script>\")"), std::string::npos);
  EXPECT_NE(script.find("\\\");alert(1);//"), std::string::npos);
  EXPECT_NE(script.find("\\u2028"), std::string::npos);
  for (unsigned char c : script) EXPECT_LT(c, 0x80);  // ASCII only
}

// Keeps messages as parsed JSON, so comparisons do not depend on key order or spacing, and lets a
// test end the channel by clearing alive_.
class FakeChannel : public EventChannel {
 public:
  bool send(std::string message) override {
    if (!alive_) return false;
    messages.push_back(nlohmann::json::parse(message));
    return true;
  }
  bool alive() const override { return alive_; }
  std::vector<nlohmann::json> messages;
  bool alive_ = true;
};

TEST(EventBus, EmitsToListenersOfTheEventAndDropsGoneOnes) {
  EventBus bus;
  auto a = std::make_shared<FakeChannel>();
  auto b = std::make_shared<FakeChannel>();
  auto other = std::make_shared<FakeChannel>();
  auto id_a = bus.listen("deep-link://new-url", a);
  auto id_b = bus.listen("deep-link://new-url", b);
  bus.listen("other", other);
  EXPECT_NE(id_a, id_b);

  bus.emit("deep-link://new-url", nlohmann::json::array({"zurodere://join/x"}));
  ASSERT_EQ(a->messages.size(), 1u);
  EXPECT_EQ(a->messages[0], (nlohmann::json{{"event", "deep-link://new-url"},
                                            {"id", id_a},
                                            {"payload", {"zurodere://join/x"}}}));
  EXPECT_EQ(b->messages.size(), 1u);
  EXPECT_TRUE(other->messages.empty());

  bus.unlisten("deep-link://new-url", id_a);
  bus.unlisten("other", id_b);  // the wrong event name removes nothing
  b->alive_ = false;
  bus.emit("deep-link://new-url", 1);
  EXPECT_EQ(a->messages.size(), 1u);
  // a was unlistened by its id and b was dead when the second emit reached it, so neither is
  // counted.
  EXPECT_EQ(bus.size(), 1u);  // only "other" is left
}

TEST(EventBus, EventNames) {
  for (const char* name : {"deep-link://new-url", "test/order", "a_b:c-1"})
    EXPECT_TRUE(valid_event_name(name)) << name;
  for (const char* name : {"", "a b", "x;y", "ü"}) EXPECT_FALSE(valid_event_name(name)) << name;
}

}  // namespace
}  // namespace vexo::shell
