// Reading the endpoint's JSON answer: required members, types, duplicates, and the
// members it ignores.
#include "net/doh/doh_response.hpp"

#include <gtest/gtest.h>

namespace vexo {
namespace {

TEST(ReadDohResponse, AcceptsTheEndpointsShapes) {
  // `TC`, `Question` and the records' `name` are extra members that must be skipped. The alias
  // record of type 5 is kept, so choosing the address records is left to the caller.
  auto full = read_doh_response(
      R"({"Status":0,"TC":false,"Question":[{"name":"a.","type":1}],)"
      R"("Answer":[{"name":"a.","type":5,"TTL":30,"data":"b."},{"type":1,"TTL":7,"data":"10.0.0.1"}]})");
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(full->status, 0u);
  ASSERT_EQ(full->answers.size(), 2u);
  EXPECT_EQ(full->answers[1].type, 1);
  EXPECT_EQ(full->answers[1].ttl, 7u);
  EXPECT_EQ(full->answers[1].data, "10.0.0.1");

  // A missing `Answer` reads as an empty list, unlike an explicit null, which the refusals below
  // include. A non-zero status is still a readable response.
  auto nxdomain = read_doh_response(R"({"Status":3})");
  ASSERT_TRUE(nxdomain) << nxdomain.error();
  EXPECT_EQ(nxdomain->status, 3u);
  EXPECT_TRUE(nxdomain->answers.empty());

  // Objects may also come as arrays, with members by position: status then answers, and within a
  // record type, TTL and data.
  auto records_as_arrays = read_doh_response(R"([0,[[28,86400,"::1"]]])");
  ASSERT_TRUE(records_as_arrays) << records_as_arrays.error();
  ASSERT_EQ(records_as_arrays->answers.size(), 1u);
  EXPECT_EQ(records_as_arrays->answers[0].ttl, 86400u);
}

TEST(ReadDohResponse, RefusesUnreadableBodies) {
  // The numeric cases sit just outside their types: 70000 exceeds the 65535 of a u16, -1 has no
  // unsigned value and 1.5 is no integer. Member names are case-sensitive, so `Type` is ignored as
  // unknown and `type` is then reported missing. Duplicates are refused even when both values
  // agree.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"Status":0,)", "parse error"},
      {"", "parse error"},
      {R"({"Answer":[]})", "missing field `Status`"},
      {R"({"Status":0,"Answer":null})", "expected a sequence"},
      {R"({"Status":0,"Answer":{}})", "expected a sequence"},
      {R"({"Status":-1})", "expected u32"},
      {R"({"Status":"0"})", "expected u32"},
      {R"({"Status":0,"Status":0})", "duplicate field `Status`"},
      {R"({"Status":0,"Answer":[{"type":1,"TTL":1,"data":"x","data":"y"}]})",
       "duplicate field `data`"},
      {R"({"Status":0,"Answer":[{"type":70000,"TTL":1,"data":"x"}]})", "expected u16"},
      {R"({"Status":0,"Answer":[{"type":1,"TTL":1.5,"data":"x"}]})", "expected u64"},
      {R"({"Status":0,"Answer":[{"type":1,"TTL":1,"data":4}]})", "expected a string"},
      {R"({"Status":0,"Answer":[{"type":1,"data":"x"}]})", "missing field `TTL`"},
      {R"({"Status":0,"Answer":[{"Type":1,"TTL":1,"data":"x"}]})", "missing field `type`"},
  };
  for (const auto& [body, expected] : cases) {
    auto result = read_doh_response(body);
    ASSERT_FALSE(result) << body;
    // Matches a fragment, so the reader may add position or context around it without breaking the
    // test.
    EXPECT_NE(result.error().find(expected), std::string::npos) << body << " -> " << result.error();
  }
}

}  // namespace
}  // namespace vexo
