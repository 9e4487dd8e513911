// Reading JSON with a bound on nesting: the same values as the library's own reader, and a
// refusal at the first container beyond the bound however deep the text goes.
#include "command/bounded_json.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vexo {
namespace {

using nlohmann::json;

std::string nested_arrays(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

std::string nested_objects(std::size_t depth) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += "{\"k\":";
  text += "1";
  for (std::size_t i = 0; i < depth; ++i) text += "}";
  return text;
}

TEST(BoundedJson, ReadsWhatTheLibraryReads) {
  for (const char* text : {
           R"({"a":1,"b":[true,false,null],"c":{"d":"e\u00e9\n"}})",
           R"([1,-2,18446744073709551615,-9223372036854775808,1.5e3,0.25])",
           R"({"same":1,"same":2})",  // the last member wins, as in the library
           R"("just a string")",
           R"(  42  )",
           R"([[],{},[{}],{"x":[]}])",
           R"({"":{"":[""]}})",
       }) {
    auto read = read_bounded_json(text, 8);
    ASSERT_FALSE(read.refusal) << text;
    const json expected = json::parse(text);
    EXPECT_EQ(read.value, expected) << text;
    EXPECT_EQ(read.value.dump(), expected.dump()) << text;  // the number kinds too
  }
}

TEST(BoundedJson, RefusesMalformedText) {
  for (const char* text :
       {"", "{", "[1,]", "{\"a\" 1}", "[1] [2]", "nul", "\"\\x\"", "1e400", "[\"\xff\"]"}) {
    auto read = read_bounded_json(text, 8);
    ASSERT_TRUE(read.refusal) << text;
    EXPECT_EQ(*read.refusal, JsonRefusal::invalid) << text;
    EXPECT_TRUE(read.value.is_discarded());
  }
}

TEST(BoundedJson, TheBoundCountsEveryArrayAndObject) {
  EXPECT_FALSE(read_bounded_json(nested_arrays(512), 512).refusal);
  EXPECT_FALSE(read_bounded_json(nested_objects(512), 512).refusal);
  EXPECT_FALSE(read_bounded_json("[" + nested_objects(511) + "]", 512).refusal);
  for (const std::string& text :
       {nested_arrays(513), nested_objects(513), "{\"a\":" + nested_arrays(512) + "}"}) {
    auto read = read_bounded_json(text, 512);
    ASSERT_TRUE(read.refusal);
    EXPECT_EQ(*read.refusal, JsonRefusal::too_deep);
  }
  // Scalars inside the deepest container add no level.
  EXPECT_FALSE(read_bounded_json("[[\"x\",1,null]]", 2).refusal);
}

TEST(BoundedJson, StopsAtTheBoundEvenWhenTheRestIsBroken) {
  // What lies beyond the bound is never read: a deep text is refused as deep, not as broken.
  auto read = read_bounded_json(std::string(100000, '['), 512);
  ASSERT_TRUE(read.refusal);
  EXPECT_EQ(*read.refusal, JsonRefusal::too_deep);
  // Deep but shallow enough somewhere else: siblings do not add up.
  std::string wide = "[";
  for (int i = 0; i < 1000; ++i) wide += (i ? "," : "") + nested_arrays(500);
  wide += "]";
  EXPECT_FALSE(read_bounded_json(wide, 512).refusal);
}

}  // namespace
}  // namespace vexo
