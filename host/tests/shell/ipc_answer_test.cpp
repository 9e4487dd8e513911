// Each kind of answer a command gives, as the bridge hands it to the page.
#include "shell/ipc_answer.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vexo::shell {
namespace {

// Matches the name exactly, case included. A missing header gives an empty string, which fails the
// comparison below instead of crashing.
std::string header(const SchemeAnswer& answer, const std::string& name) {
  for (const auto& [key, value] : answer.headers)
    if (key == name) return value;
  return {};
}

TEST(IpcAnswer, EveryKindOfAnswerHasItsTypeAndBody) {
  struct Case {
    const char* label;
    Answer answer;
    int status;
    std::string type;
    std::string body;
  };
  // The length is given because the first byte is NUL; without it the string would be empty.
  const std::string bytes("\0\1\xff", 3);
  // A JSON value is written with its members in key order, so "a" comes before "b", while
  // ready-made text passes through unchanged. The invalid byte FF becomes the replacement
  // character, EF BF BD, instead of making serialisation throw.
  Case cases[] = {
      {"a JSON value", nlohmann::json{{"b", 1}, {"a", nullptr}}, 200, "application/json",
       R"({"a":null,"b":1})"},
      {"a JSON value with broken UTF-8", nlohmann::json("\xff"), 200, "application/json",
       "\"\xEF\xBF\xBD\""},
      {"a pre-serialised JSON text, member order kept",
       JsonTextAnswer{R"({"status":200,"body":""})"}, 200, "application/json",
       R"({"status":200,"body":""})"},
      {"raw bytes", BytesAnswer{bytes}, 200, "application/octet-stream", bytes},
      {"a rejection", RejectAnswer{"socket is closed"}, 400, "text/plain; charset=utf-8",
       "socket is closed"},
  };
  // Not const, because each answer is moved out of its row.
  for (auto& c : cases) {
    SCOPED_TRACE(c.label);
    SchemeAnswer out = ipc_answer(std::move(c.answer));
    EXPECT_EQ(out.status, c.status);
    EXPECT_EQ(out.content_type, c.type);
    EXPECT_EQ(out.body, c.body);
    // Expected on rejections as well, since the page needs it to read the error text across
    // origins.
    EXPECT_EQ(header(out, "Access-Control-Allow-Origin"), "vexo://localhost");
  }
}

}  // namespace
}  // namespace vexo::shell
