/*
 * Runs the two push commands through the dispatcher and checks their answers. push_supported is
 * immediate and says false for each kind of argument tried, so its answer is read with now().
 * push_token is spawned and awaited: a complete config gives null, and a faulty one gives a
 * rejection that names the first problem found.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command/dispatcher.hpp"
#include "net/net.hpp"
#include "support/call_recorder.hpp"

namespace vexo {
namespace {

using nlohmann::json;
using testing::CallRecorder;

// The smallest config that push_token accepts; the other configs are mostly this one with a field
// removed, added or changed.
json full_config() {
  return {{"projectId", "p"}, {"applicationId", "a"}, {"apiKey", "k"}, {"senderId", "s"}};
}

// Takes the config by value, so the caller's stays whole and calls can be nested to drop several
// fields.
json without(json config, const char* field) {
  config.erase(field);
  return config;
}

TEST(PushSupported, AnswersFalseWhateverTheArguments) {
  Net net;
  // Even null and a raw body get the normal answer, where a command that needs a key would reject
  // them.
  for (CommandArgs args : std::vector<CommandArgs>{json::object(), json{{"config", 1}},
                                                   json(nullptr), RawBody{"bytes", {}}}) {
    CallRecorder recorder;
    ASSERT_TRUE(dispatch_command(net, recorder.call("push_supported", args)));
    auto answer = recorder.now();
    ASSERT_TRUE(answer && answer->is_json());
    EXPECT_EQ(answer->json(), false);
  }
}

TEST(PushToken, AnswersNullOrTheConfigText) {
  struct Case {
    const char* label;
    json config;
    std::optional<std::string> reason;  // nothing: answered null
  };
  auto extra = full_config();
  extra["vapidKey"] = 12;
  // With apiKey and projectId both gone, projectId is the one reported. A JSON object here sorts
  // its keys, which would put apiKey first, so the order comes from the command's own field list.
  const std::vector<Case> cases = {
      {"complete", full_config(), std::nullopt},
      {"extra key of any type", extra, std::nullopt},
      {"no senderId", without(full_config(), "senderId"), "missing field `senderId`"},
      {"first missing in field order", without(without(full_config(), "apiKey"), "projectId"),
       "missing field `projectId`"},
      {"empty object", json::object(), "missing field `projectId`"},
      {"not an object", json("cfg"), "invalid type: string \"cfg\", expected struct PushConfig"},
      {"array", json::array({1}), "invalid type: sequence, expected struct PushConfig"},
      {"field not a string",
       [] {
         auto c = full_config();
         c["apiKey"] = 5;
         return c;
       }(),
       "invalid type: integer `5`, expected a string"},
  };
  Net net;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    CallRecorder recorder;
    // Wrapping the config here gives each rejection the same prefix, so the rows hold only the
    // reason after it.
    ASSERT_TRUE(dispatch_command(net, recorder.call("push_token", json{{"config", c.config}})));
    auto answer = recorder.wait();
    ASSERT_TRUE(answer.has_value());
    if (!c.reason) {
      ASSERT_TRUE(answer->is_json()) << answer->rejection();
      EXPECT_TRUE(answer->json().is_null());
    } else {
      ASSERT_TRUE(answer->is_reject());
      EXPECT_EQ(answer->rejection(),
                "invalid args `config` for command `push_token`: " + *c.reason);
    }
  }
}

}  // namespace
}  // namespace vexo
