/*
 * Takes open sockets through their life: texts both ways, a close from either side, a lost
 * connection, limits, and a page that goes away. Each test scripts the peer as a coroutine, plays
 * the page with call_ws_send and call_ws_close, and reads what the page was told from the event
 * recorder. Both records fill up while the test thread runs on, so a test waits for a condition
 * before it compares. A socket's table entry outlives the peer's close and goes when the page
 * closes it or disappears.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "net/ws/socket_tasks.hpp"
#include "support/ws_event_recorder.hpp"
#include "support/ws_test_net.hpp"
#include "ws_test_helpers.hpp"

namespace vexo::testing {
namespace {

using namespace std::chrono_literals;
using boost::asio::awaitable;
namespace websocket = boost::beast::websocket;

class WsSocket : public ::testing::Test {
 protected:
  void TearDown() override {
    std::vector<std::uint32_t> ids;
    {
      // A socket that the peer has ended still has its entry, so it is found and closed here too.
      // The ids are copied first because closing removes entries from the map and must not happen
      // while it is being walked.
      std::lock_guard lock(net->sockets_mutex);
      for (const auto& [id, sender] : net->sockets) ids.push_back(id);
    }
    for (auto id : ids) call_ws_close(*net, id);
    EXPECT_TRUE(wait_for_no_live_websockets());
  }

  // Gives 0 when the connect fails, a value no socket has since ids start at 1. It uses EXPECT
  // because ASSERT cannot return from a function with a result. Events go to the fixture's one
  // recorder, so a test with several sockets needs a recorder for each.
  std::uint32_t connect(const WsTestServer& server, const WsLimits& limits = quick_ws_limits()) {
    auto id = connect_and_wait(*net, server.url(), events, loopback_resolver(), limits);
    EXPECT_TRUE(id) << id.error();
    return id ? *id : 0;
  }

  std::unique_ptr<Net> net = make_ws_test_net();
  std::shared_ptr<WsEventRecorder> events = std::make_shared<WsEventRecorder>();
};

// Every event after open, checked for the invariants that hold for every socket: exactly
// one closed, and nothing from the reader after it.
std::vector<std::string> after_open(const WsEventRecorder& events) {
  // Only the open events are dropped here and the order is kept. It is the caller's comparison of
  // the whole list that shows a single closed event in last place.
  auto all = events.events();
  std::vector<std::string> out;
  for (const auto& e : all)
    if (e != R"({"type":"open"})") out.push_back(e);
  return out;
}

TEST_F(WsSocket, AThousandTextsEachWayArriveInOrder) {
  constexpr int kCount = 1000;
  auto log = std::make_shared<PeerLog>();
  WsTestServer server([log](WsPeer& peer) -> awaitable<void> {
    if (!co_await peer.accept()) co_return;
    // The peer sends all its texts before it reads one, so the client has to keep reading while
    // its own texts are still waiting to be taken.
    for (int i = 0; i < kCount; ++i) co_await peer.send_text("down " + std::to_string(i));
    while (auto text = co_await peer.read_text()) log->text(std::move(*text));
    log->finish(peer);
  });
  const auto id = connect(server);
  for (int i = 0; i < kCount; ++i) {
    auto answer = call_ws_send(*net, id, "up " + std::to_string(i));
    // A null answer means that the text was queued, not that it arrived, hence the waits below.
    ASSERT_TRUE(answer.is_json() && answer.json().is_null());
  }
  // Waits for the texts and not for the end of the log: the socket is still open, and the peer's
  // reading loop ends only with the connection.
  ASSERT_TRUE(log->wait_texts(kCount));
  ASSERT_TRUE(events->wait_for_messages(kCount));

  const auto up = log->texts();
  ASSERT_EQ(up.size(), std::size_t{kCount});
  for (int i = 0; i < kCount; ++i) EXPECT_EQ(up[i], "up " + std::to_string(i));
  const auto down = events->of_type("message");
  ASSERT_EQ(down.size(), std::size_t{kCount});
  for (int i = 0; i < kCount; ++i) EXPECT_EQ(down[i]["data"], "down " + std::to_string(i));
}

TEST_F(WsSocket, TextsKeepTheirBytesBothWays) {
  // An empty text must still make an event, quotes and the newline must survive the JSON step, and
  // multi-byte characters must stay whole. The last text is longer than the 65,535 bytes that the
  // 16-bit frame length can express.
  const std::vector<std::string> texts = {
      "", "\"quoted\" \\ back\nslash",
      "\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 \xf0\x9f\x98\x80",
      std::string(200000, 'x')};
  WsTestServer server(WsTestServer::echo());
  const auto id = connect(server);
  for (const auto& t : texts) ASSERT_TRUE(call_ws_send(*net, id, t).is_json());
  ASSERT_TRUE(events->wait_for_messages(texts.size()));
  const auto echoed = events->of_type("message");
  ASSERT_EQ(echoed.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(echoed[i]["data"], texts[i]);
}

// The function in end runs after the peer has accepted and sent one text. The other members tell
// what the page must then see: the closed event's code and reason, and whether an error event
// comes before it.
struct ServerEndCase {
  const char* name;
  std::function<awaitable<void>(WsPeer&)> end;
  std::uint16_t code;
  const char* reason;
  bool error_first;
};

TEST_F(WsSocket, HowThePeerEndsDecidesTheOneClosedEvent) {
  // The protocol reserves 1005 for a close frame without a status and 1006 for a connection that
  // ended without a close frame. Neither is sent on the wire; the client's reader supplies them.
  const ServerEndCase cases[] = {
      {"close with code and reason",
       [](WsPeer& p) -> awaitable<void> { co_await p.close(4401, "token expired"); }, 4401,
       "token expired", false},
      {"normal close", [](WsPeer& p) -> awaitable<void> { co_await p.close(1000, ""); }, 1000, "",
       false},
      {"close frame without payload", [](WsPeer& p) -> awaitable<void> { co_await p.close(0, ""); },
       1005, "", false},
      {"TCP ends without a close frame",
       [](WsPeer& p) -> awaitable<void> {
         p.drop();
         // This makes the lambda a coroutine. Without it the body would be a plain function that
         // returns no awaitable.
         co_return;
       },
       1006, "connection lost", true},
      {"connection reset",
       [](WsPeer& p) -> awaitable<void> {
         p.reset();
         co_return;
       },
       1006, "connection lost", true},
  };
  for (const auto& c : cases) {
    auto recorder = std::make_shared<WsEventRecorder>();
    auto end = c.end;
    WsTestServer server([end](WsPeer& peer) -> awaitable<void> {
      if (!co_await peer.accept()) co_return;
      co_await peer.send_text("before the end");
      co_await end(peer);
    });
    auto id = connect_and_wait(*net, server.url(), recorder);
    ASSERT_TRUE(id) << c.name;
    ASSERT_TRUE(recorder->wait_for_closed()) << c.name;
    std::this_thread::sleep_for(50ms);  // room for anything that should not come

    auto seen = after_open(*recorder);
    std::vector<std::string> expected = {R"({"type":"message","data":"before the end"})"};
    if (c.error_first) {
      // Stops here when the count is wrong, as seen[1] is read next. The three entries are the
      // message, the error and the closed event.
      ASSERT_EQ(seen.size(), 3u) << c.name;
      auto error = nlohmann::json::parse(seen[1]);
      EXPECT_EQ(error["type"], "error") << c.name;
      EXPECT_FALSE(error["message"].get<std::string>().empty()) << c.name;
      // The error text comes from the system and may vary, so only its type and that it is not
      // empty are checked; the event is then copied into the expected list so that the order can
      // be compared as a whole.
      expected.push_back(seen[1]);
    }
    // Gives, for the first case, {"type":"closed","code":4401,"reason":"token expired"}. The
    // reason is pasted in unescaped, which works as long as no case has a quote or backslash in
    // it.
    expected.push_back(std::string(R"({"type":"closed","code":)") + std::to_string(c.code) +
                       R"(,"reason":")" + c.reason + R"("})");
    EXPECT_EQ(seen, expected) << c.name;
    // The entry stays until the page closes it.
    EXPECT_TRUE(has_socket(*net, *id)) << c.name;
    call_ws_close(*net, *id);
  }
}

TEST_F(WsSocket, BinaryAndPingFramesMakeNoEvents) {
  WsTestServer server([](WsPeer& peer) -> awaitable<void> {
    if (!co_await peer.accept()) co_return;
    // The binary and ping frames come before the text on purpose: the text's arrival shows that
    // the reader went on past them, and the exact list shows that they left no trace.
    co_await peer.send_binary("\x01\x02");
    co_await peer.ping();
    co_await peer.send_text("text");
    co_await peer.close(1000, "bye");
  });
  connect(server);
  ASSERT_TRUE(events->wait_for_closed());
  EXPECT_EQ(after_open(*events),
            (std::vector<std::string>{R"({"type":"message","data":"text"})",
                                      R"({"type":"closed","code":1000,"reason":"bye"})"}));
}

TEST_F(WsSocket, TextsQueuedBeforeCloseGoOutThenACloseFrameWithoutPayload) {
  auto log = std::make_shared<PeerLog>();
  WsTestServer server(recording_script(log));
  const auto id = connect(server);
  EXPECT_TRUE(call_ws_send(*net, id, "one").is_json());
  EXPECT_TRUE(call_ws_send(*net, id, "two").is_json());
  auto closed = call_ws_close(*net, id);
  ASSERT_TRUE(closed.is_json());
  EXPECT_TRUE(closed.json().is_null());
  // The entry is gone as soon as the close is answered, while the two texts may still be waiting.
  // The peer's log below shows that they are sent all the same.
  EXPECT_FALSE(has_socket(*net, id));

  ASSERT_TRUE(log->wait_done());
  EXPECT_EQ(log->texts(), (std::vector<std::string>{"one", "two"}));
  ASSERT_TRUE(log->close());
  EXPECT_EQ(log->close()->code, websocket::close_code::none);
  // The peer's answer to the close ends the reader: one closed, no error.
  ASSERT_TRUE(events->wait_for_closed());
  EXPECT_TRUE(events->of_type("error").empty());
  EXPECT_EQ(events->of_type("closed").size(), 1u);
}

TEST_F(WsSocket, ABurstQueuedWhileTheWriterIsBusyGoesOutInOrderBeforeTheClose) {
  // Far more than one write can take: the writer finds most of them already queued and
  // takes them, and the close request behind them, in batches.
  constexpr int kBurst = 5000;
  auto log = std::make_shared<PeerLog>();
  WsTestServer server(recording_script(log));
  const auto id = connect(server);
  for (int i = 0; i < kBurst; ++i)
    ASSERT_TRUE(call_ws_send(*net, id, "burst " + std::to_string(i)).is_json());
  ASSERT_TRUE(call_ws_close(*net, id).json().is_null());
  // Refused at once, even if the writer still has most of the burst to send. The exact count below
  // confirms that this text never reached the peer.
  EXPECT_EQ(call_ws_send(*net, id, "after the close").rejection(), "socket is closed");

  ASSERT_TRUE(log->wait_done());
  const auto texts = log->texts();
  ASSERT_EQ(texts.size(), std::size_t{kBurst});
  // ASSERT ends the test at the first text out of place, where EXPECT could print thousands of
  // failures.
  for (int i = 0; i < kBurst; ++i) ASSERT_EQ(texts[i], "burst " + std::to_string(i));
  ASSERT_TRUE(log->close());
  EXPECT_EQ(log->close()->code, websocket::close_code::none);
  ASSERT_TRUE(events->wait_for_closed());
  EXPECT_TRUE(events->of_type("error").empty());
}

TEST_F(WsSocket, AfterCloseSendsAreRefusedAndASecondCloseIsHarmless) {
  auto log = std::make_shared<PeerLog>();
  WsTestServer server(recording_script(log));
  const auto id = connect(server);
  ASSERT_TRUE(call_ws_close(*net, id).json().is_null());
  // An id that is no longer in the table gets the same null answer as a live one, so the page need
  // not keep track of whether it has closed a socket already.
  ASSERT_TRUE(call_ws_close(*net, id).json().is_null());
  auto late = call_ws_send(*net, id, "too late");
  ASSERT_TRUE(late.is_reject());
  EXPECT_EQ(late.rejection(), "socket is closed");
  ASSERT_TRUE(log->wait_done());
  EXPECT_TRUE(log->texts().empty());
  EXPECT_TRUE(wait_for_no_live_websockets());
}

TEST_F(WsSocket, ASendAfterThePeerClosedIsQueuedAndItsWriteFailureReported) {
  WsTestServer server([](WsPeer& peer) -> awaitable<void> {
    if (!co_await peer.accept()) co_return;
    co_await peer.close(1000, "done");
  });
  const auto id = connect(server);
  // Waiting for the closed event makes sure that the reader has ended, so the sends below meet a
  // connection the peer has finished with.
  ASSERT_TRUE(events->wait_for_closed());
  // The entry is still in the table, so the text is accepted. The caller learns of the failed
  // write only through a later error event.
  auto answer = call_ws_send(*net, id, "into the void");
  ASSERT_TRUE(answer.is_json()) << answer.rejection();
  // Usually queued behind the first before the writer wakes: its failed write ends the
  // writer and drops them, so there is one error, not one per text.
  for (int i = 0; i < 2; ++i) {
    // Both answers are right: it depends on whether the writer has already failed when this text
    // comes.
    auto more = call_ws_send(*net, id, "and more");
    EXPECT_TRUE(more.is_json() || more.rejection() == "socket is closed");
  }
  // This error follows the closed event, whereas a failure in the reader comes before it. The
  // search with position 0 only tests how the text begins, and back() has an element because the
  // closed event has arrived.
  ASSERT_TRUE(
      events->wait_until([](auto& e) { return e.back().rfind(R"({"type":"error")", 0) == 0; }));
  std::this_thread::sleep_for(20ms);  // room for a second error that should not come
  EXPECT_EQ(events->of_type("error").size(), 1u);
  EXPECT_EQ(events->of_type("closed").size(), 1u);
  // The writer has ended: nothing more can be queued.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(call_ws_send(*net, id, "again").rejection(), "socket is closed");
}

TEST_F(WsSocket, AMessageOverTheLimitIsRefusedWithACloseNotBuffered) {
  auto log = std::make_shared<PeerLog>();
  WsTestServer server([log](WsPeer& peer) -> awaitable<void> {
    if (!co_await peer.accept()) co_return;
    co_await peer.send_text(std::string(1000, 'a'));
    co_await peer.send_text(std::string(5000, 'b'));
    while (auto text = co_await peer.read_text()) log->text(std::move(*text));
    log->finish(peer);
  });
  auto limits = quick_ws_limits();
  // Lies between the two sizes the peer sends: the text of 1,000 bytes passes, the one of 5,000
  // does not.
  limits.message_max = 4096;
  connect(server, limits);
  ASSERT_TRUE(events->wait_for_closed());
  const auto seen = after_open(*events);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(nlohmann::json::parse(seen[0])["data"], std::string(1000, 'a'));
  EXPECT_EQ(nlohmann::json::parse(seen[1])["type"], "error");
  EXPECT_EQ(seen[2], R"({"type":"closed","code":1006,"reason":"connection lost"})");
  ASSERT_TRUE(log->wait_done());
  ASSERT_TRUE(log->close());
  // The two sides are told different things: the peer receives the status for a message that is
  // too big, while the page sees 1006 after an error.
  EXPECT_EQ(log->close()->code, websocket::close_code::too_big);
}

TEST_F(WsSocket, TextThatIsNotUtf8IsAProtocolFailure) {
  WsTestServer server([](WsPeer& peer) -> awaitable<void> {
    if (!co_await peer.accept()) co_return;
    // The bytes 0xFF and 0xFE occur in no valid UTF-8, so the text is wrong from its first byte.
    // The page must get no message event for it, not even a repaired one.
    co_await peer.send_text("\xff\xfe not utf-8");
    // Keeps the peer's side open, so the end comes from the client refusing the text and not from
    // the peer leaving.
    while (co_await peer.read_text()) {
    }
  });
  connect(server);
  ASSERT_TRUE(events->wait_for_closed());
  const auto seen = after_open(*events);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(nlohmann::json::parse(seen[0])["type"], "error");
  EXPECT_EQ(seen[1], R"({"type":"closed","code":1006,"reason":"connection lost"})");
}

struct GoneCase {
  const char* name;
  bool peer_answers_close;
};

TEST_F(WsSocket, ASocketWhosePageWentAwayIsClosedAndForgotten) {
  const GoneCase cases[] = {{"peer answers the close", true}, {"peer never answers", false}};
  for (const auto& c : cases) {
    auto log = std::make_shared<PeerLog>();
    const bool answers = c.peer_answers_close;
    WsTestServer server([log, answers](WsPeer& peer) -> awaitable<void> {
      if (!co_await peer.accept()) co_return;
      // In this case the client's close frame is not answered, so only the client's own time limit
      // can end the socket.
      if (!answers) co_await peer.stay_silent();
      while (auto text = co_await peer.read_text()) log->text(std::move(*text));
      log->finish(peer);
    });
    auto recorder = std::make_shared<WsEventRecorder>();
    auto id = connect_and_wait(*net, server.url(), recorder);
    ASSERT_TRUE(id) << c.name;
    // Nobody calls ws_close and the peer sends nothing, so no delivery fails either. The socket
    // has to notice by its regular check that the page is gone.
    recorder->go_away();
    EXPECT_TRUE(wait_for_no_live_websockets(5s)) << c.name;
    EXPECT_FALSE(has_socket(*net, *id)) << c.name;
    // A silent peer gives no such record to wait for, so its log is left alone.
    if (answers) {
      ASSERT_TRUE(log->wait_done()) << c.name;
      ASSERT_TRUE(log->close()) << c.name;
    }
  }
}

TEST_F(WsSocket, AFailedDeliveryAloneIsEnoughToNoticeTheGonePage) {
  WsTestServer server([](WsPeer& peer) -> awaitable<void> {
    if (!co_await peer.accept()) co_return;
    co_await peer.read_text();  // the first text is the cue
    co_await peer.send_text("nobody listens");
    while (co_await peer.read_text()) {
    }
  });
  auto limits = quick_ws_limits();
  // An hour puts the regular check out of reach of this test, which leaves the failed delivery as
  // the only way to notice that the page is gone.
  limits.page_check = std::chrono::hours(1);
  const auto id = connect(server, limits);
  // This has to come after the connect, which fails when its open event cannot be delivered.
  events->go_away();
  ASSERT_TRUE(call_ws_send(*net, id, "cue").is_json());
  EXPECT_TRUE(wait_for_no_live_websockets(5s));
  EXPECT_FALSE(has_socket(*net, id));
}

TEST_F(WsSocket, ClosingAPeerThatNeverAnswersEndsWithinTheBound) {
  WsTestServer server([](WsPeer& peer) -> awaitable<void> {
    if (!co_await peer.accept()) co_return;
    co_await peer.stay_silent();
  });
  const auto id = connect(server);
  call_ws_close(*net, id);
  EXPECT_TRUE(wait_for_no_live_websockets(5s));
  ASSERT_TRUE(events->wait_for_closed());
  // The page is told of the end even though it asked for the close itself. As the peer never
  // answered, the code is 1006, the one for a lost connection, and not 1005 or 1000.
  EXPECT_EQ(events->of_type("closed").back()["code"], 1006);
}

}  // namespace
}  // namespace vexo::testing
