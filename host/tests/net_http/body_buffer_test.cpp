/*
 * Checks how a response body is stored while it arrives. The announced length is taken from the
 * headers, the body is sized from it once, and chunks are then appended; without a usable
 * announcement the body grows as it goes. A bad or oversized announcement must cost nothing but
 * the early sizing, so the body's bytes stay right in either case.
 */
#include "net/http/body_buffer.hpp"

#include <gtest/gtest.h>

namespace vexo::http_body {
namespace {

TEST(BodyBuffer, AnnouncedLength) {
  struct Case {
    HttpHeaders headers;
    std::optional<std::size_t> length;
  };
  const Case cases[] = {
      {{}, std::nullopt},
      {{{"content-type", "text/plain"}}, std::nullopt},
      {{{"content-length", "0"}}, 0},
      {{{"content-length", "104857600"}}, 104857600},
      {{{"content-length", " 42\t"}}, 42},
      // Repeated equal values are one announcement; differing ones announce nothing.
      {{{"content-length", "42, 42"}}, 42},
      {{{"content-length", "42"}, {"content-length", "42"}}, 42},
      {{{"content-length", "42"}, {"content-length", "43"}}, std::nullopt},
      {{{"content-length", "42, 43"}}, std::nullopt},
      {{{"content-length", ""}}, std::nullopt},
      {{{"content-length", "-1"}}, std::nullopt},
      {{{"content-length", "+5"}}, std::nullopt},
      {{{"content-length", "0x10"}}, std::nullopt},
      {{{"content-length", "12 34"}}, std::nullopt},
      // More digits than any size: nothing, rather than a wrapped number.
      {{{"content-length", "99999999999999999999999"}}, std::nullopt},
  };
  for (const auto& c : cases) {
    // Labels a failure with the first header's value; for the two-header cases that is only the
    // first half of the input.
    SCOPED_TRACE(c.headers.empty() ? "no headers" : c.headers.front().second);
    EXPECT_EQ(announced_length(c.headers), c.length);
  }
}

TEST(BodyBuffer, PresizedRoomHoldsTheWholeBodyWithoutMoving) {
  std::string body;
  // 8 MiB in chunks of 16 KiB makes 512 appends, which fill the reserved room exactly.
  const std::size_t size = std::size_t(8) << 20;
  presize(body, size);
  ASSERT_GE(body.capacity(), size);
  const char* start = body.data();
  const std::string chunk(16 * 1024, 'x');
  for (std::size_t filled = 0; filled < size; filled += chunk.size())
    ASSERT_TRUE(append(body, chunk));
  // An unchanged data pointer proves that no append reallocated and copied the body.
  EXPECT_EQ(body.data(), start);
  EXPECT_EQ(body.size(), size);
}

TEST(BodyBuffer, UnannouncedBodyGrowsGeometricallyAndKeepsItsBytes) {
  std::string body;
  std::string expected;
  int moves = 0;
  const char* last = body.data();
  for (int i = 0; i < 2000; ++i) {
    // Lengths run from 1000 to 1006 and letters cycle through the alphabet on a different period,
    // so a lost, repeated or swapped piece would show in the comparison.
    const std::string chunk(1000 + i % 7, char('a' + i % 26));
    ASSERT_TRUE(append(body, chunk));
    expected += chunk;
    if (body.data() != last) ++moves, last = body.data();
  }
  EXPECT_EQ(body, expected);
  // About 2 MB in 1 kB pieces: a doubling room moves a handful of times, not once per piece.
  EXPECT_LE(moves, 8);
}

TEST(BodyBuffer, AnnouncementBeyondAnyRoomLeavesTheBodyAsItWas) {
  std::string body = "kept";
  // `std::string::reserve` throws `std::length_error` for a size above `max_size()`. The length
  // comes from the peer's header, so presizing has to absorb this and leave the string usable.
  presize(body, body.max_size() + 1);
  EXPECT_EQ(body, "kept");
  EXPECT_TRUE(append(body, "!"));
  EXPECT_EQ(body, "kept!");
}

}  // namespace
}  // namespace vexo::http_body
