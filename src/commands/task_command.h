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
#include "core/result.h"
#include "core/task_runtime.h"

namespace vm {

// The blocking work of a task command: given the argument's text, the JSON
// text of the answer or the command's error text. It may throw: that is the
// work ending abnormally, answered with the task failure text.
using TaskBody = std::function<Result<std::string>(const std::string& argument)>;

// Takes the call (leaving `call` empty). The task takes a number now; on the
// pool it reads `key` and fails the call with the argument error, or gives
// its blocking work the next number and runs `body`. When the runtime shuts
// down first, the call is answered "task N was cancelled" with the task's
// number; when no thread can be started, with that failure.
void run_blocking_command(TaskRuntime& runtime, Call& call, std::string key, TaskBody body);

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
