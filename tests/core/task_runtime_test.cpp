#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/task_runtime.h"
#include "gate.h"

namespace vm {
namespace {

using testing::Gate;

// Takes up a worker with work held at `gate` and waits until it runs, so that
// what is queued next cannot begin before the gate opens.
void occupy_worker(TaskRuntime& runtime, Gate& gate) {
  std::atomic<bool> started{false};
  runtime.run_blocking([&] {
    started = true;
    gate.wait();
  });
  while (!started) std::this_thread::yield();
}

TEST(TaskRuntime, CounterIsProcessWideAndIncreasing) {
  const std::uint64_t first = TaskRuntime::next_task_id();
  EXPECT_GE(first, 1u);
  EXPECT_EQ(TaskRuntime::next_task_id(), first + 1);
}

TEST(TaskRuntime, GrowsToTheCapAndIdleThreadsRetire) {
  TaskRuntime runtime(4, std::chrono::milliseconds(50));
  Gate gate;
  std::atomic<int> done{0};
  for (int i = 0; i < 10; ++i) {
    runtime.run_blocking([&] {
      gate.wait();
      ++done;
    });
  }
  EXPECT_EQ(runtime.thread_count(), 4u);
  gate.open();
  while (done < 10) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (runtime.thread_count() > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(runtime.thread_count(), 0u);
  // And it starts again after all threads retired.
  std::promise<int> again;
  runtime.run_blocking([&] { again.set_value(5); });
  EXPECT_EQ(again.get_future().get(), 5);
}

TEST(TaskRuntime, ThrowingRawWorkDoesNotKillThePool) {
  TaskRuntime runtime(1);
  runtime.run_blocking([] { throw std::runtime_error("raw"); });
  std::promise<void> after;
  runtime.run_blocking([&] { after.set_value(); });
  EXPECT_EQ(after.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

TEST(TaskRuntime, WorkAddedAfterShutdownBeganIsCancelled) {
  // A cancel step that spawns again while the runtime is going away.
  std::atomic<int> cancelled{0};
  Gate gate;  // outlives the runtime, whose destructor waits for the gated work
  {
    TaskRuntime runtime(1);
    occupy_worker(runtime, gate);
    runtime.run_blocking([] {},
                         [&](TaskRuntime::NotRun why, const std::string&) {
                           EXPECT_EQ(why, TaskRuntime::NotRun::Shutdown);
                           ++cancelled;
                           runtime.run_blocking([] {}, [&](TaskRuntime::NotRun, const std::string&) { ++cancelled; });
                           gate.open();
                         });
  }
  EXPECT_EQ(cancelled, 2);
}

TEST(TaskRuntime, ShutdownWithAGraceReportsWorkThatStillRuns) {
  Gate gate;  // outlives the runtime, whose destructor waits for the gated work
  TaskRuntime runtime(1);
  occupy_worker(runtime, gate);
  std::atomic<int> cancelled{0};
  runtime.run_blocking([] {}, [&](TaskRuntime::NotRun, const std::string&) { ++cancelled; });
  EXPECT_FALSE(runtime.shutdown(std::chrono::milliseconds(50)));
  EXPECT_EQ(cancelled, 1) << "work not begun is cancelled at once";
  gate.open();
  EXPECT_TRUE(runtime.shutdown(std::chrono::seconds(30)));
  EXPECT_EQ(runtime.thread_count(), 0u);
}

}  // namespace
}  // namespace vm
