/*
 * Checks how blocking command work is run and answered: the texts for a failed or cancelled task,
 * the answer sent when the work throws, and what happens to queued and running work when a
 * TaskRuntime is destroyed. Answers are gathered by a CallRecorder. The expected task numbers come
 * from TaskRuntime's global counter, read before scheduling.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "../core/gate.h"
#include "call_recorder.h"
#include "commands/task_command.h"
#include "core/task_runtime.h"

namespace vm {
namespace {

using nlohmann::json;
using testing::CallRecorder;
using testing::Gate;

TEST(TaskFailureText, QuotesTheMessageLikeADebugString) {
  struct Case {
    std::string message;
    std::string quoted;
  };
  const Case cases[] = {
      {"boom", "\"boom\""},
      {"say \"hi\" \\ now", "\"say \\\"hi\\\" \\\\ now\""},
      {"tab\tcr\rlf\nnul" + std::string(1, '\0'), "\"tab\\tcr\\rlf\\nnul\\0\""},
      {"del\x7f bell\x07", "\"del\\u{7f} bell\\u{7}\""},
      {"e\xCC\x81 caf\xC3\xA9", "\"e\\u{301} caf\xC3\xA9\""},
      {"zwsp\u200B", "\"zwsp\\u{200b}\""},
      {"bad\xff", "\"bad\xEF\xBF\xBD\""},
      {"'single' and ünïcödé", "\"'single' and ünïcödé\""},
  };
  for (const Case& c : cases) EXPECT_EQ(quote_panic_message(c.message), c.quoted) << c.message;
  EXPECT_EQ(task_panic_text(7, std::string("no \"file\"")), "task 7 panicked with message \"no \\\"file\\\"\"");
  // With no message the text stops after "panicked".
  EXPECT_EQ(task_panic_text(8, std::nullopt), "task 8 panicked");
  EXPECT_EQ(task_cancelled_text(9), "task 9 was cancelled");
}

TEST(TaskCommand, ThrowingWorkAnswersWithTheBlockingWorkNumber) {
  TaskRuntime runtime;
  CallRecorder recorder;
  Call text_panic = recorder.make("stat_dir", {{"path", "x"}}, 0);
  Call other_panic = recorder.make("stat_dir", {{"path", "x"}}, 1);

  // next_task_id() is read before scheduling so that the numbers of the tasks that follow can be
  // worked out.
  const std::uint64_t before = TaskRuntime::next_task_id();
  std::promise<void> first_done;
  run_blocking_command(runtime, text_panic, "path", [&](const std::string& path) -> Result<std::string> {
    first_done.set_value();
    // The trailing newline must come back escaped as \n inside the quoted message.
    throw std::runtime_error("cannot read \"" + path + "\"\n");
  });
  // The first task's numbers are before+1 (task) and before+2 (its blocking work).
  first_done.get_future().wait();
  ASSERT_TRUE(recorder.wait_for(1));
  EXPECT_EQ(json::parse(recorder.answer(0).json),
            "task " + std::to_string(before + 2) + " panicked with message \"cannot read \\\"x\\\"\\n\"");

  // Throwing something that is not a std::exception gives no message. This command's blocking work
  // is before + 4, after the first command's two numbers.
  run_blocking_command(runtime, other_panic, "path", [](const std::string&) -> Result<std::string> { throw 42; });
  ASSERT_TRUE(recorder.wait_for(2));
  EXPECT_EQ(json::parse(recorder.answer(1).json), "task " + std::to_string(before + 4) + " panicked");
  // A count of 1 means each call was answered exactly once, not again by the failure path.
  EXPECT_EQ(recorder.answer(0).count, 1);
  EXPECT_EQ(recorder.answer(1).count, 1);

  // The pool goes on after a panic.
  Call fine = recorder.make("stat_dir", {{"path", "x"}}, 2);
  run_blocking_command(runtime, fine, "path",
                       [](const std::string& p) -> Result<std::string> { return json(p).dump(); });
  ASSERT_TRUE(recorder.wait_for(3));
  EXPECT_TRUE(recorder.answer(2).ok);
  EXPECT_EQ(recorder.answer(2).json, "\"x\"");
}

TEST(TaskCommand, ShutdownCancelsWorkNotBegunAndWaitsForRunningWork) {
  CallRecorder recorder;
  Gate gate;
  std::atomic<bool> started{false};
  // One worker thread, so the second command can only wait in the queue behind the first.
  auto runtime = std::make_unique<TaskRuntime>(1);
  Call running = recorder.make("stat_dir", {{"path", "a"}}, 0);
  Call queued = recorder.make("stat_dir", {{"path", "b"}}, 1);
  run_blocking_command(*runtime, running, "path", [&](const std::string&) -> Result<std::string> {
    started = true;
    gate.wait();
    return std::string("1");
  });
  while (!started) std::this_thread::yield();
  // The queued command takes the next number as its task; the cancelled text names that task, not
  // its blocking work.
  const std::uint64_t queued_task = TaskRuntime::next_task_id() + 1;
  run_blocking_command(*runtime, queued, "path",
                       [](const std::string&) -> Result<std::string> { return std::string("2"); });

  // Destroying the runtime waits for running work, so it is done on another thread while the gate
  // stays shut.
  std::thread closer([&] { runtime.reset(); });
  ASSERT_TRUE(recorder.wait_for(1));
  // The queued work is cancelled and answered before the running work is let go.
  EXPECT_EQ(json::parse(recorder.answer(1).json), "task " + std::to_string(queued_task) + " was cancelled");
  gate.open();
  closer.join();
  EXPECT_EQ(recorder.answer(0).json, "1");
  EXPECT_EQ(recorder.answer(0).count, 1);
  EXPECT_EQ(recorder.answer(1).count, 1);
}

}  // namespace
}  // namespace vm
