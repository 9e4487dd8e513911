/*
 * Pins down which keys the secure store accepts, and that refused keys are stopped before the
 * store. One table feeds both tests: the first compares validate_key with each row, the second
 * sends just the invalid rows through dispatch_command and reads the recorded answer. A new row
 * therefore extends both tests, and its valid flag decides whether the second one uses it.
 */
#include "secure/validate_key.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command/dispatcher.hpp"
#include "net/net.hpp"
#include "support/call_recorder.hpp"

namespace vexo::secure {
namespace {

struct KeyCase {
  const char* label;
  // A std::string and not a C string, because the NUL row has to carry its three bytes whole.
  std::string key;
  bool valid;
};

std::vector<KeyCase> key_cases() {
  return {
      {"refresh token", "refresh_token", true},
      {"device secret key", "e2ee_sk", true},
      {"device public key", "e2ee_pk", true},
      {"every allowed kind", "AZaz09._-", true},
      {"one character", "k", true},
      {"128 characters", std::string(128, 'k'), true},
      {"129 characters", std::string(129, 'k'), false},
      {"empty", "", false},
      {"space", "refresh token", false},
      {"slash", "a/b", false},
      {"backslash", "a\\b", false},
      {"colon", "a:b", false},
      {"NUL", std::string("a\0b", 3), false},
      {"Cyrillic letter", "ключ", false},
      {"accented letter", "caf\xc3\xa9", false},
      {"128 bytes that are 64 Cyrillic letters",
       [] {
         std::string k;
         // Each letter is two bytes, so 64 passes make 128 bytes. That length is accepted for
         // plain letters, so this refusal can only come from the characters.
         for (int i = 0; i < 64; ++i) k += "\xd0\xb0";
         return k;
       }(),
       false},
  };
}

TEST(ValidateKey, KeyRule) {
  for (const auto& c : key_cases()) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(validate_key(c.key), c.valid);
  }
}

// A refused key is answered "invalid key" by all three commands before the store is
// reached: a store that was reached would answer null or its own text instead.
TEST(ValidateKey, RefusedKeysNeverReachTheStore) {
  Net net;
  for (const auto& c : key_cases()) {
    if (c.valid) continue;
    for (const char* command : {"secure_get", "secure_set", "secure_delete"}) {
      SCOPED_TRACE(std::string(c.label) + " / " + command);
      ::vexo::testing::CallRecorder recorder;
      nlohmann::json args{{"key", c.key}, {"value", "v"}};
      ASSERT_TRUE(dispatch_command(net, recorder.call(command, args)));
      auto answer = recorder.wait();
      // The wait may give nothing, so the answer is tested before it is dereferenced.
      ASSERT_TRUE(answer && answer->is_reject());
      EXPECT_EQ(answer->rejection(), "invalid key");
    }
  }
}

}  // namespace
}  // namespace vexo::secure
