#include "shell/collection_pacer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexo::shell {
namespace {

using namespace std::chrono_literals;
using Clock = CollectionPacer::Clock;

// One step of a run: a message delivered, or the caller's timer, at a time in seconds.
struct Step {
  enum Kind { kMessage, kTimer } kind;
  double at;
};

struct Case {
  std::string name;
  std::vector<Step> steps;
  // The times, in seconds, at which the pacer said to hint.
  std::vector<double> hints;
};

class CollectionPacerRuns : public testing::TestWithParam<Case> {};

TEST_P(CollectionPacerRuns, HintsWhenTheRunSaysSo) {
  CollectionPacer pacer({.busy_every = 15s, .quiet = 3s});
  const Clock::time_point start{};
  std::vector<double> hints;
  for (const Step& step : GetParam().steps) {
    auto now =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(step.at));
    bool hint = step.kind == Step::kMessage ? pacer.delivered(now) : pacer.check(now);
    if (hint) hints.push_back(step.at);
  }
  EXPECT_EQ(hints, GetParam().hints);
}

// Two messages a second for `seconds` from `from`, then nothing (halves are exact).
std::vector<Step> steady(double from, double seconds) {
  std::vector<Step> steps;
  for (int i = 0; from + i * 0.5 < from + seconds; ++i)
    steps.push_back({Step::kMessage, from + i * 0.5});
  return steps;
}

std::vector<Step> then(std::vector<Step> steps, std::vector<Step> more) {
  steps.insert(steps.end(), more.begin(), more.end());
  return steps;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CollectionPacerRuns,
    testing::Values(
        Case{"NothingDeliveredNothingOwed", {{Step::kTimer, 10}, {Step::kTimer, 100}}, {}},
        Case{"OneMessageThenQuiet",
             {{Step::kMessage, 1}, {Step::kTimer, 2}, {Step::kTimer, 4}, {Step::kTimer, 9}},
             {4}},
        // A timer that comes early answers no; the owed hint waits for the quiet.
        Case{"TimerBeforeTheQuietHasPassed",
             {{Step::kMessage, 1}, {Step::kMessage, 3}, {Step::kTimer, 4}, {Step::kTimer, 6}},
             {6}},
        // Under steady traffic a hint every 15 s counted from the first message after the
        // last one; the quiet timer never gets its turn while messages keep coming.
        Case{"SteadyTrafficThenQuiet",
             then(steady(0, 40), {{Step::kTimer, 43}, {Step::kTimer, 50}}),
             {15, 30.5, 43}},
        // A hint just given owes nothing until the next message.
        Case{"NoSecondHintWithoutAMessage",
             then(steady(0, 15.1), {{Step::kTimer, 20}, {Step::kTimer, 30}}),
             {15}},
        // Messages minutes apart never add up to a busy hint; each gets its quiet one.
        Case{"SparseMessages",
             {{Step::kMessage, 0},
              {Step::kTimer, 3},
              {Step::kMessage, 60},
              {Step::kTimer, 63},
              {Step::kMessage, 120},
              {Step::kTimer, 123}},
             {3, 63, 123}}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(CollectionPacer, NextCheckFollowsTheLastMessage) {
  CollectionPacer pacer({.busy_every = 15s, .quiet = 3s});
  const Clock::time_point start{};
  EXPECT_FALSE(pacer.next_check().has_value());
  pacer.delivered(start + 1s);
  pacer.delivered(start + 2s);
  EXPECT_EQ(pacer.next_check(), start + 5s);
  EXPECT_TRUE(pacer.check(start + 5s));
  EXPECT_FALSE(pacer.next_check().has_value());
}

}  // namespace
}  // namespace vexo::shell
