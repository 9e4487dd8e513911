// The argument contract every command shares, driven through the dispatcher with
// commands whose bodies need no network: the exact texts, and the first failing key wins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command/args.hpp"
#include "command/dispatcher.hpp"
#include "net/net.hpp"
#include "support/call_recorder.hpp"

namespace vexo {
namespace {

using nlohmann::json;
using testing::CallRecorder;

// One rejected call: the label only names the row in a failure trace, while expected is the
// complete rejection text, compared byte for byte.
struct Case {
  const char* label;
  const char* command;
  CommandArgs args;
  std::string expected;
};

// A body that is not JSON at all, so no key can be looked up in it. The rejection still names the
// first key the command asks for.
RawBody bytes_payload() {
  return RawBody{"\x01\x02", {{"content-type", "application/octet-stream"}}};
}

// Rows cover both immediate and spawned commands. Where two things are wrong, the expected text
// shows the reading order: secure_set with a malformed key and no value reports the value, because
// both arguments are read before the key's form is judged. Null arguments count as a missing key,
// not as a wrong type. A float is refused even when integral, so 2.0 is no u32, and 4294967296 is
// one past the largest u32.
std::vector<Case> cases() {
  return {
      {"missing id", "ws_send", json{{"data", "x"}},
       "invalid args `id` for command `ws_send`: command ws_send missing required key id"},
      {"missing data after a good id", "ws_send", json{{"id", 1}},
       "invalid args `data` for command `ws_send`: command ws_send missing required key data"},
      {"args not an object", "ws_close", json(nullptr),
       "invalid args `id` for command `ws_close`: command ws_close missing required key id"},
      {"bytes payload", "ws_send", bytes_payload(),
       "invalid args `id` for command `ws_send`: command ws_send expected a value for key id but "
       "the IPC call used a bytes payload"},
      {"bytes payload, spawned", "secure_get", bytes_payload(),
       "invalid args `key` for command `secure_get`: command secure_get expected a value for key "
       "key but the IPC call used a bytes payload"},
      {"negative id", "ws_close", json{{"id", -1}},
       "invalid args `id` for command `ws_close`: invalid value: integer `-1`, expected u32"},
      {"fractional id", "ws_close", json{{"id", 1.5}},
       "invalid args `id` for command `ws_close`: invalid type: floating point `1.5`, expected "
       "u32"},
      {"integral float id", "ws_send", json{{"id", 2.0}, {"data", "x"}},
       "invalid args `id` for command `ws_send`: invalid type: floating point `2.0`, expected u32"},
      {"id above u32", "ws_close", json{{"id", 4294967296ull}},
       "invalid args `id` for command `ws_close`: invalid value: integer `4294967296`, expected "
       "u32"},
      {"string id", "ws_close", json{{"id", "1"}},
       "invalid args `id` for command `ws_close`: invalid type: string \"1\", expected u32"},
      {"data not a string", "ws_send", json{{"id", 1}, {"data", json::array()}},
       "invalid args `data` for command `ws_send`: invalid type: sequence, expected a string"},
      {"key not a string", "secure_delete", json{{"key", true}},
       "invalid args `key` for command `secure_delete`: invalid type: boolean `true`, expected a "
       "string"},
      {"value missing before the key is judged", "secure_set", json{{"key", "bad key"}},
       "invalid args `value` for command `secure_set`: command secure_set missing required key "
       "value"},
      {"value of the wrong type", "secure_set", json{{"key", "k"}, {"value", 5}},
       "invalid args `value` for command `secure_set`: invalid type: integer `5`, expected a "
       "string"},
      {"config missing", "push_token", json::object(),
       "invalid args `config` for command `push_token`: command push_token missing required key "
       "config"},
  };
}

TEST(ArgumentErrors, RejectWithTheContractText) {
  Net net;
  // The vector is a temporary; the range-for keeps it alive until the loop ends.
  for (auto& c : cases()) {
    SCOPED_TRACE(c.label);
    CallRecorder recorder;
    // Bad arguments still count as dispatched: true means the name was known, and the error itself
    // travels through the responder.
    ASSERT_TRUE(dispatch_command(net, recorder.call(c.command, c.args)));
    // Waiting suits both kinds of command in the table, as the spawned ones may answer after
    // dispatch has returned.
    auto answer = recorder.wait();
    ASSERT_TRUE(answer.has_value());
    ASSERT_TRUE(answer->is_reject());
    EXPECT_EQ(answer->rejection(), c.expected);
  }
}

// The accepting side of the limit: 4294967295 passes where the table's 4294967296 is refused. A
// new Net has no socket under that id, and closing an unknown socket answers null, so null here
// means the id was read successfully.
TEST(ArgumentErrors, LargestU32IsAccepted) {
  Net net;
  CallRecorder recorder;
  ASSERT_TRUE(dispatch_command(net, recorder.call("ws_close", json{{"id", 4294967295ull}})));
  auto answer = recorder.wait();
  ASSERT_TRUE(answer && answer->is_json()) << (answer ? answer->rejection() : "no answer");
  EXPECT_TRUE(answer->json().is_null());
}

// Compares addresses rather than contents, since a copy would be equal in value and slip through.
// The url is 1 MiB long, the sort of argument for which a copy would be costly.
TEST(ArgumentReading, ValuesAreReadWhereTheyLie) {
  // Nothing is copied on the way to a command: the value a reader gets is the one in the
  // call's arguments, however large the page made it.
  CommandCall call;
  call.name = "net_fetch";
  call.args = json{{"request", {{"url", std::string(1 << 20, 'x')}}}, {"other", 1}};
  auto found = args::value(call, "request");
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(*found, &std::get<json>(call.args).at("request"));
  EXPECT_EQ(args::json_object(call), &std::get<json>(call.args));

  // Replacing the arguments destroys the JSON that found points into, so found must not be
  // dereferenced from here on. An array is valid JSON but has no keys, hence no object.
  call.args = json::array({1, 2});
  EXPECT_EQ(args::json_object(call), nullptr);
  // A raw body is never parsed, even when its bytes spell a JSON object holding the wanted key.
  call.args = RawBody{"{\"request\":1}", {}};
  EXPECT_EQ(args::json_object(call), nullptr);
  EXPECT_FALSE(args::value(call, "request").ok());
}

}  // namespace
}  // namespace vexo
