// append_json_string writes a text exactly as the JSON library would, well-formed or not.
#include "net/http/json_string.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace vexo {
namespace {

std::string library(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

TEST(JsonString, WritesWhatTheLibraryWrites) {
  std::string every_control;
  for (char c = 0; c < 0x20; ++c) every_control += c;
  const std::string cases[] = {
      "",
      "plain text",
      "\"quoted\" and back\\slash",
      every_control,
      std::string("nul \0 inside", 12),
      "del \x7f stays",
      "Привет, мир",                                         // two-byte sequences
      "€ and \xe2\x80\xa8 line separator",                   // three bytes, U+2028 unescaped
      "emoji \xf0\x9f\x98\x80 at the end \xf4\x8f\xbf\xbf",  // four bytes, U+10FFFF
      "a\tb\nc\rd\be\ff",
      // Not well-formed: left to the library's own replacement.
      "lone \x80 continuation",
      "overlong \xc0\xaf slash",
      "surrogate \xed\xa0\x80 half",
      "cut short \xe2\x82",
      "beyond \xf4\x90\x80\x80 U+10FFFF",
      "\xff",
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(library(text));
    std::string out = "prefix:";
    append_json_string(out, text);
    EXPECT_EQ(out, "prefix:" + library(text));
  }
}

}  // namespace
}  // namespace vexo
