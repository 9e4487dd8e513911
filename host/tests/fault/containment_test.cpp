// Exceptions stopped where work enters from another thread or from C: the work fails alone,
// its text is logged and handed back, and what comes after runs as usual.
#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/post.hpp>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "fault/contain.hpp"
#include "runtime/runtime.hpp"
#include "shell/main_queue.hpp"

namespace vexo {
namespace {

TEST(Contain, AnswersTheTextOfWhatWasThrown) {
  EXPECT_EQ(contain("work", [] {}), std::nullopt);
  EXPECT_EQ(contain("work", [] { throw std::runtime_error("broken"); }), "broken");
  EXPECT_EQ(contain("work", [] { throw 42; }), "unknown exception");
  testing::internal::CaptureStderr();
  (void)contain("the test's work", [] { throw std::logic_error("bad state"); });
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "vexo chat: the test's work failed: bad state\n");
}

TEST(RuntimeContainment, AThrowingTaskOrHandlerLeavesTheWorkersServing) {
  Runtime runtime{1, 1};  // one worker: a lost worker would stop everything after it
  testing::internal::CaptureStderr();
  runtime.spawn([] { throw std::runtime_error("task"); });
  // A handler posted straight to the io_context (a socket's or timer's) escapes run().
  boost::asio::post(runtime.io(), [] { throw std::runtime_error("handler"); });
  runtime.spawn_blocking([] { throw std::runtime_error("blocking"); });

  std::promise<void> task_ran, blocking_ran;
  runtime.spawn([&] { task_ran.set_value(); });
  runtime.spawn_blocking([&] { blocking_ran.set_value(); });
  EXPECT_EQ(task_ran.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(blocking_ran.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
  runtime.shutdown();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("failed: task"), std::string::npos) << log;
  EXPECT_NE(log.find("failed: handler"), std::string::npos) << log;
  EXPECT_NE(log.find("failed: blocking"), std::string::npos) << log;
}

TEST(MainQueueContainment, TheTasksAfterAThrowingOneStillRun) {
  std::vector<int> ran;
  auto& queue = shell::MainQueue::instance();
  testing::internal::CaptureStderr();
  queue.post([&] { ran.push_back(1); });
  queue.post([] { throw std::runtime_error("main-thread task"); });
  queue.post([&] { ran.push_back(3); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (ran.size() < 2 && std::chrono::steady_clock::now() < deadline)
    g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(ran, (std::vector<int>{1, 3}));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("failed: main-thread task"),
            std::string::npos);
}

}  // namespace
}  // namespace vexo
