// monitor_from_point's coordinates: any JSON number the page sends becomes a pixel without
// undefined behaviour (found by the command-argument fuzzer: 2.2e88 was cast to int).
#include "shell/window_coordinate.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace vexo::shell {
namespace {

TEST(WindowCoordinate, EveryNumberBecomesAPixel) {
  constexpr int kMin = std::numeric_limits<int>::min();
  constexpr int kMax = std::numeric_limits<int>::max();
  struct Case {
    const char* body;
    int pixel;
  };
  const Case cases[] = {
      {R"({"x":100})", 100},
      {R"({"x":-20.9})", -20},
      {R"({"x":12.7})", 12},
      {R"({"x":2.22222e88})", kMax},
      {R"({"x":-1e300})", kMin},
      {R"({"x":18446744073709551615})", kMax},
      {R"({"x":-9223372036854775808})", kMin},
      {R"({"x":2147483647})", kMax},
  };
  for (const auto& c : cases) {
    CommandCall call;
    call.name = "plugin:window|monitor_from_point";
    call.args = nlohmann::json::parse(c.body);
    auto pixel = read_coordinate(call, "x");
    ASSERT_TRUE(pixel.ok()) << c.body;
    EXPECT_EQ(*pixel, c.pixel) << c.body;
  }
  CommandCall call;
  call.name = "plugin:window|monitor_from_point";
  call.args = nlohmann::json{{"x", "1"}};
  auto refused = read_coordinate(call, "x");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            "invalid args `x` for command `plugin:window|monitor_from_point`: expected a number");
}

}  // namespace
}  // namespace vexo::shell
