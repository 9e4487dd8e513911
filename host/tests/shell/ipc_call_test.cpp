/*
 * Tests the pieces that turn a request from the page into a command call: checking the caller,
 * sizing the body buffer, decoding the command name and parsing the arguments. Each is a plain
 * function over strings and headers, so no web view is needed. A failure comes back as a verdict,
 * an empty optional or an error text, depending on the function. The last test covers the launch
 * key that the caller check relies on.
 */
#include "shell/ipc_call.hpp"

#include <gtest/gtest.h>

namespace vexo::shell {
namespace {

// Fixed, so that the wrong-key row can differ from it in the last digit alone.
const LaunchKey kKey = LaunchKey::from_hex("00112233445566778899aabbccddeeff");

TEST(CallerCheck, KeyFirstThenTheAppsMainFrame) {
  struct Case {
    const char* name;
    // Holds, in order, the key sent, the request's origin and the address of the window's
    // document.
    CallerFacts caller;
    CallerVerdict verdict;
  };
  const Case cases[] = {
      {"the page", {kKey.hex(), "vexo://localhost", "vexo://localhost/"}, CallerVerdict::accepted},
      {"the page on a deep path",
       {kKey.hex(), "vexo://localhost", "vexo://localhost/c/x?y#z"},
       CallerVerdict::accepted},
      {"no key", {"", "vexo://localhost", "vexo://localhost/"}, CallerVerdict::wrong_key},
      {"a wrong key",
       {"00112233445566778899aabbccddeefe", "vexo://localhost", "vexo://localhost/"},
       CallerVerdict::wrong_key},
      {"a key with a suffix",
       {kKey.hex() + "0", "vexo://localhost", "vexo://localhost/"},
       CallerVerdict::wrong_key},
      {"the key checked before the origin",
       {"", "null", "http://example.test/"},
       CallerVerdict::wrong_key},
      {"a sandboxed frame",
       {kKey.hex(), "null", "vexo://localhost/"},
       CallerVerdict::foreign_caller},
      {"no origin", {kKey.hex(), "", "vexo://localhost/"}, CallerVerdict::foreign_caller},
      {"another scheme",
       {kKey.hex(), "http://localhost", "vexo://localhost/"},
       CallerVerdict::foreign_caller},
      {"a look-alike host",
       {kKey.hex(), "vexo://localhost.evil", "vexo://localhost/"},
       CallerVerdict::foreign_caller},
      {"the window navigated away",
       {kKey.hex(), "vexo://localhost", "https://example.test/"},
       CallerVerdict::foreign_caller},
      {"a look-alike document",
       {kKey.hex(), "vexo://localhost", "vexo://localhostx/"},
       CallerVerdict::foreign_caller},
  };
  for (const auto& c : cases) EXPECT_EQ(check_caller(kKey, c.caller), c.verdict) << c.name;
  EXPECT_EQ(refusal_text(CallerVerdict::wrong_key), "IPC call refused: missing or invalid key");
}

TEST(AnnouncedBodyRoom, OnlyPlainLengthsWithinTheLimit) {
  struct Case {
    const char* name;
    Headers headers;
    // The announced length plus one: "0" gives 1 and "104857600" gives 104857601.
    std::optional<std::size_t> room;
  };
  const std::string limit = std::to_string(kMaxCallBody);
  // The limit itself is still accepted; one byte more is the first length to be refused.
  const std::string past = std::to_string(kMaxCallBody + 1);
  // A value must consist of digits alone, and one too large for the type is refused, not wrapped
  // round. A bad header gives the same empty result as a missing one, so the caller cannot tell
  // them apart.
  const Case cases[] = {
      {"no header", {{"content-type", "application/octet-stream"}}, std::nullopt},
      {"an empty body", {{"x-vexo-body-length", "0"}}, 1},
      {"a file", {{"x-vexo-body-length", "104857600"}}, 104857601},
      {"the limit itself", {{"x-vexo-body-length", limit}}, kMaxCallBody + 1},
      {"past the limit", {{"x-vexo-body-length", past}}, std::nullopt},
      {"digits that would overflow",
       {{"x-vexo-body-length", "99999999999999999999999"}},
       std::nullopt},
      {"empty", {{"x-vexo-body-length", ""}}, std::nullopt},
      {"a sign", {{"x-vexo-body-length", "+12"}}, std::nullopt},
      {"a negative length", {{"x-vexo-body-length", "-1"}}, std::nullopt},
      {"white space", {{"x-vexo-body-length", " 12"}}, std::nullopt},
      {"a fraction", {{"x-vexo-body-length", "1.5"}}, std::nullopt},
      {"hexadecimal", {{"x-vexo-body-length", "0x10"}}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(announced_body_room(c.headers), c.room) << c.name;
}

TEST(CommandFromPath, DecodesTheName) {
  // Percent escapes are decoded, %3A to a colon and %7C to a bar, giving the spelling that the
  // grant check expects. The leading slash is optional.
  EXPECT_EQ(command_from_path("/plugin%3Aos%7Chostname"), "plugin:os|hostname");
  EXPECT_EQ(command_from_path("/net_fetch"), "net_fetch");
  EXPECT_EQ(command_from_path("net_fetch"), "net_fetch");
  EXPECT_EQ(command_from_path("/"), std::nullopt);
  EXPECT_EQ(command_from_path(""), std::nullopt);
  EXPECT_EQ(command_from_path("/%00x"), std::nullopt);  // an embedded NUL is no name
}

TEST(CommandArgs, JsonOrRawBytesWithTheCallsHeaders) {
  Headers headers = {{"x-vexo-url", "https://s3.test/put"},
                     {"content-type", "application/octet-stream"}};
  auto raw = command_args("application/octet-stream", std::string("\0\1\2", 3), headers);
  ASSERT_TRUE(raw.ok());
  // Refers into raw, which must outlive it.
  const auto& body = std::get<RawBody>(*raw);
  EXPECT_EQ(body.bytes, std::string("\0\1\2", 3));
  // The lookup returns a pointer, so it is checked before the value is read.
  ASSERT_NE(body.header("x-vexo-url"), nullptr);
  EXPECT_EQ(*body.header("x-vexo-url"), "https://s3.test/put");

  // The charset parameter after the media type must not stop the body from being read as JSON.
  auto json = command_args("application/json; charset=utf-8", R"({"url":"x"})", {});
  ASSERT_TRUE(json.ok());
  EXPECT_EQ(std::get<nlohmann::json>(*json)["url"], "x");

  // A call without a body still gets an object, so a command can look up members without treating
  // this case apart.
  auto empty = command_args("application/json", "", {});
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(std::get<nlohmann::json>(*empty).is_object());

  auto broken = command_args("application/json", "{\"url\":", {});
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error(), "IPC call refused: the arguments are not valid JSON");
}

TEST(CommandArgs, NestingBeyondTheBoundIsRefusedBeforeAnyCommandSeesIt) {
  // 100,000 levels used to overflow the stack of the thread that copied them first.
  for (std::size_t depth : {kMaxArgumentDepth, std::size_t(100000)}) {
    // The brackets balance, so the text is valid JSON and depth is the only reason to refuse it.
    // The outer object is a level too: with the bound of 512 named in the message, 512 arrays
    // inside it make 513 levels.
    std::string body = "{\"key\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
    auto args = command_args("application/json", body, {});
    ASSERT_FALSE(args.ok()) << depth;
    EXPECT_EQ(args.error(), "IPC call refused: the arguments nest deeper than 512 levels");
  }
  // One array fewer, so that the object and 511 arrays make exactly 512 levels, which is still
  // accepted.
  std::string at_bound = "{\"key\":" + std::string(kMaxArgumentDepth - 1, '[') +
                         std::string(kMaxArgumentDepth - 1, ']') + "}";
  EXPECT_TRUE(command_args("application/json", at_bound, {}).ok());
  // A raw body is bytes, never read as JSON.
  EXPECT_TRUE(command_args("application/octet-stream", std::string(100000, '['), {}).ok());
}

TEST(LaunchKey, SixteenRandomBytesComparedWhole) {
  auto a = LaunchKey::generate();
  auto b = LaunchKey::generate();
  ASSERT_TRUE(a.ok() && b.ok());
  // Sixteen bytes, each written as two lower-case hex digits.
  EXPECT_EQ(a->hex().size(), 32u);
  EXPECT_EQ(a->hex().find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a->hex(), b->hex());
  EXPECT_TRUE(a->matches(a->hex()));
  EXPECT_FALSE(a->matches(b->hex()));
  // The first 31 digits are right, so a comparison that stopped at the shorter length would
  // wrongly match.
  EXPECT_FALSE(a->matches(a->hex().substr(0, 31)));
}

}  // namespace
}  // namespace vexo::shell
