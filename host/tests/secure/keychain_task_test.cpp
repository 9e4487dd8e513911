// The bounded wait around a store operation, with stand-in operations instead of a
// Secret Service.
#include "secure/keychain_task.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/call_recorder.hpp"

namespace vexo::secure {
namespace {

using namespace std::chrono_literals;
using ::vexo::testing::CallRecorder;

// Stands in for an unlock prompt nobody answers: returns only once cancelled.
Result<nlohmann::json> wait_for_cancel(GCancellable* cancellable, std::atomic<bool>& saw_cancel) {
  while (!g_cancellable_is_cancelled(cancellable)) std::this_thread::sleep_for(5ms);
  // Set only after the loop, so the flag proves that the cancellation reached the work and not
  // merely that the caller was answered.
  saw_cancel = true;
  return fail("cancelled");
}

TEST(KeychainTask, AnswersTheResultOfTheWork) {
  CallRecorder ok, failed;
  run_keychain_task(ok.call("secure_get", nullptr).responder,
                    [](GCancellable*) -> Result<nlohmann::json> { return nlohmann::json("v"); });
  run_keychain_task(failed.call("secure_get", nullptr).responder,
                    [](GCancellable*) -> Result<nlohmann::json> { return fail("store said no"); });
  auto a = ok.wait();
  // The && keeps is_json from being called when no answer came in time.
  ASSERT_TRUE(a && a->is_json());
  EXPECT_EQ(a->json(), "v");
  auto b = failed.wait();
  ASSERT_TRUE(b && b->is_reject());
  EXPECT_EQ(b->rejection(), "store said no");
}

TEST(KeychainTask, AWaitThatRunsOutAnswersTheAccessTextAndCancelsTheWork) {
  CallRecorder recorder;
  std::atomic<bool> saw_cancel{false};
  // The work holds saw_cancel by reference, so this local has to outlive it; the polling loop
  // below waits for the flag before the test ends.
  run_keychain_task(
      recorder.call("secure_get", nullptr).responder,
      [&](GCancellable* c) { return wait_for_cancel(c, saw_cancel); }, 200ms);
  auto answer = recorder.wait(5s);
  ASSERT_TRUE(answer && answer->is_reject());
  EXPECT_EQ(answer->rejection(),
            "Couldn't access platform secure storage: no answer from the Secret Service within "
            "200 ms");
  // Polls in at most 200 steps of 10 ms, about 2 s, and stops early once the flag is set.
  for (int i = 0; i < 200 && !saw_cancel; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(saw_cancel) << "the blocked operation must be told to give up";
  // Leaves the cancelled work time to return its own failure; a second answer would then show in
  // the count.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(recorder.answers(), 1) << "the late result of the work must be dropped";
}

TEST(KeychainTask, AHungOperationReleasesTheStoreForTheNextCall) {
  CallRecorder hung, next;
  std::atomic<bool> saw_cancel{false};
  run_keychain_task(
      hung.call("secure_get", nullptr).responder,
      [&](GCancellable* c) { return wait_for_cancel(c, saw_cancel); }, 200ms);
  std::this_thread::sleep_for(20ms);  // let the hung one take its turn first
  // This call gets 5 s, far more than the 200 ms after which the hung one is cancelled. The hung
  // work never returns by itself, so an answer here shows that its turn ended with the
  // cancellation.
  run_keychain_task(
      next.call("secure_get", nullptr).responder,
      [](GCancellable*) -> Result<nlohmann::json> { return nlohmann::json("after"); }, 5s);
  auto first = hung.wait(5s);
  ASSERT_TRUE(first && first->is_reject());
  auto second = next.wait(5s);
  ASSERT_TRUE(second && second->is_json()) << (second ? second->rejection() : "no answer");
  EXPECT_EQ(second->json(), "after");
}

}  // namespace
}  // namespace vexo::secure
