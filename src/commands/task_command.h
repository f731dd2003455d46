// Running a command as a task: the call moves to the pool, where the task
// reads its argument and then runs the command's blocking work. Every call is
// answered exactly once, whatever the work does.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "commands/call.h"
#include "core/permit_queue.h"
#include "core/result.h"
#include "core/task_runtime.h"

namespace vm {

// The blocking work of a task command: given the argument (a path, as the
// bytes its text stands for: CallArgs::name), the JSON
// text of the answer or the command's error text. It may throw: that is the
// work ending abnormally, answered with the task failure text.
using TaskBody = std::function<Result<std::string>(const std::string& argument)>;

// Takes the call (leaving `call` empty). The task takes a number now; on the
// pool it reads the path `key` and fails the call with the argument error, or gives
// its blocking work the next number and runs `body`. When the runtime shuts
// down first, the call is answered "task N was cancelled" with the task's
// number; when no thread can be started, with that failure.
void run_blocking_command(TaskRuntime& runtime, Call& call, std::string key, TaskBody body);

// The first step of a command whose blocking work needs a permit: the
// answer at once (a cache hit), or the blocking work to run.
struct TaskStart {
  std::optional<Result<std::string>> answer;
  std::function<Result<std::string>()> blocking;
};
using TaskStartStep = std::function<TaskStart(const std::string& argument)>;

// Like run_blocking_command, except that the task first runs `start` with
// the argument. Unless that answers, the blocking work takes the next number
// and waits for a permit of `permits` without holding a pool thread, then
// runs on the pool holding the permit. Runtime shut down before the blocking
// work began: "task N was cancelled" with the blocking work's number. Both
// `runtime` and `permits` must outlive the call.
void run_throttled_command(TaskRuntime& runtime, PermitQueue& permits, Call& call, std::string key,
                           TaskStartStep start);

// "task {id} panicked with message {quoted}" or, without a text message,
// "task {id} panicked".
std::string task_panic_text(std::uint64_t id, const std::optional<std::string>& message);

// "task {id} was cancelled".
std::string task_cancelled_text(std::uint64_t id);

// The message in double quotes, escaped: \" \\ \t \r \n \0, and \u{hex} for
// characters that do not print and for combining marks; bytes that are not
// UTF-8 count as U+FFFD.
std::string quote_panic_message(std::string_view message);

}  // namespace vm
