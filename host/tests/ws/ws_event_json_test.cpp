/*
 * Checks the JSON text of each kind of event a socket sends to its page, and what send_ws_event
 * reports about the delivery. Comparisons with a literal fix every byte, including member order
 * and the lack of spaces, while those that parse the text back only show that the content survives
 * escaping.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "net/ws/ws_event.hpp"

namespace vexo {
namespace {

struct EventCase {
  const char* name;
  WsEvent event;
  const char* json;
};

TEST(WsEventJson, IsCompactWithTypeFirstAndTheVariantsMembersInOrder) {
  const EventCase cases[] = {
      {"open", WsEvent::open(), R"({"type":"open"})"},
      {"message", WsEvent::message("hi"), R"({"type":"message","data":"hi"})"},
      {"empty message", WsEvent::message(""), R"({"type":"message","data":""})"},
      {"closed", WsEvent::closed(4401, "token expired"),
       R"({"type":"closed","code":4401,"reason":"token expired"})"},
      {"closed without status", WsEvent::closed(1005, ""),
       R"({"type":"closed","code":1005,"reason":""})"},
      {"highest code", WsEvent::closed(65535, "x"),
       R"({"type":"closed","code":65535,"reason":"x"})"},
      {"error", WsEvent::error("End of file"), R"({"type":"error","message":"End of file"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(ws_event_json(c.event), c.json) << c.name;
}

TEST(WsEventJson, EscapesWhatJsonRequiresAndKeepsEverythingElse) {
  // The NUL is added as a one-character string because a literal converted from const char* would
  // end at it and lose "end".
  const std::string tricky = std::string("q\"b\\s/\n\r\t\b\f") + '\x01' + '\x1f' + "\x7f" +
                             "\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 \xf0\x9f\x98\x80" +
                             std::string(1, '\0') + "end";
  const auto json = ws_event_json(WsEvent::message(tricky));
  EXPECT_EQ(json, std::string(R"({"type":"message","data":"q\"b\\s/\n\r\t\b\f\u0001\u001f)") +
                      "\x7f\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 \xf0\x9f\x98\x80" +
                      R"(\u0000end"})");
  // And a JSON reader gets the text back exactly.
  EXPECT_EQ(nlohmann::json::parse(json)["data"].get<std::string>(), tricky);
}

TEST(WsEventJson, ReasonsAndErrorTextsAreEscapedToo) {
  EXPECT_EQ(nlohmann::json::parse(ws_event_json(WsEvent::closed(1000, "a\"b\n")))["reason"],
            "a\"b\n");
  EXPECT_EQ(nlohmann::json::parse(ws_event_json(WsEvent::error("x\\y")))["message"], "x\\y");
}

// Keeps the text before it reports failure, so a test can see both that the event was handed over
// and that the false result came back.
class FailingChannel : public EventChannel {
 public:
  bool send(std::string message) override {
    last = std::move(message);
    return false;
  }
  bool alive() const override { return false; }
  std::string last;
};

TEST(WsEventJson, SendDeliversOneMessageAndReportsAGonePage) {
  FailingChannel channel;
  EXPECT_FALSE(send_ws_event(channel, WsEvent::open()));
  EXPECT_EQ(channel.last, R"({"type":"open"})");
}

}  // namespace
}  // namespace vexo
