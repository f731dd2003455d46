/*
 * Moves a command call onto the blocking pool and makes sure it is answered. The task takes a
 * number, reads its path argument on the pool, then runs the work, after a permit for throttled
 * commands. Every exception becomes a "task N panicked" rejection, and work that never runs is
 * rejected as cancelled or unable to start. Task and work numbers come from one counter, and the
 * work's number is drawn after the task's.
 */
#include "commands/task_command.h"

#include <glib.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <utility>

#include "core/answer.h"
#include "core/call_args.h"
#include "core/utf8.h"

namespace vm {

std::string quote_panic_message(std::string_view message) {
  std::string out = "\"";
  for (std::size_t at = 0; at < message.size();) {
    const Utf8Char c = decode_utf8(message, at);
    at += c.size;
    // Each escaped case continues the outer loop and skips the printable test below; for example,
    // a tab becomes the two characters \t.
    switch (c.code) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\0':
        out += "\\0";
        continue;
      default:
        break;
    }
    const auto code = static_cast<gunichar>(c.code);
    if (!g_unichar_isprint(code) || g_unichar_ismark(code)) {
      char escaped[16];
      std::snprintf(escaped, sizeof escaped, "\\u{%x}", static_cast<unsigned>(code));
      out += escaped;
    } else {
      append_utf8(out, c.code);
    }
  }
  out += "\"";
  return out;
}

std::string task_panic_text(std::uint64_t id, const std::optional<std::string>& message) {
  std::string text = "task " + std::to_string(id) + " panicked";
  // Example: id 7 and message "boom" give: task 7 panicked with message "boom".
  if (message) text += " with message " + quote_panic_message(*message);
  return text;
}

std::string task_cancelled_text(std::uint64_t id) { return "task " + std::to_string(id) + " was cancelled"; }

namespace {

// Runs `body` as the blocking work numbered `id`: its outcome, or the task
// failure text when it throws.
template <class Body>
Result<std::string> run_guarded(std::uint64_t id, const Body& body) noexcept {
  try {
    // The inner handlers turn the work's exception into the failure text, and the outer one
    // catches a throw while that text is built, so nothing leaves this noexcept function.
    try {
      return body();
    } catch (const std::exception& e) {
      return fail(task_panic_text(id, std::string(e.what())));
    } catch (...) {
      return fail(task_panic_text(id, std::nullopt));
    }
  } catch (...) {
    // Building the text itself failed (out of memory).
    return fail("task panicked");
  }
}

// The answer of work numbered `id` that did not run.
TaskRuntime::Cancel answer_not_run(std::shared_ptr<Call> taken, std::uint64_t id) {
  // Holds the shared call so that its responder stays alive until the runtime reports that the
  // work will not run.
  return [taken = std::move(taken), id](TaskRuntime::NotRun why, const std::string& reason) {
    if (why == TaskRuntime::NotRun::Shutdown) {
      taken->responder.reject(task_cancelled_text(id));
    } else {
      taken->responder.reject("task " + std::to_string(id) + " could not start: " + reason);
    }
  };
}

// Runs the task's own step on the pool: reads the argument, then `step`;
// failures answer the call with the task's number.
template <class Step>
void run_task(TaskRuntime& runtime, Call& call, std::string key, Step step) {
  const std::uint64_t task_id = TaskRuntime::next_task_id();
  // The call moves into shared ownership so that both the pool step and the not-run answer can
  // reach its responder; the caller's call is left empty.
  auto taken = std::make_shared<Call>(std::move(call));
  auto run = [taken, key = std::move(key), step = std::move(step), task_id]() noexcept {
    try {
      const auto argument = CallArgs(taken->args, taken->name).name(key);
      // A bad argument is answered with its own error text, and step does not run.
      if (!argument) return reject(taken->responder, argument.error());
      step(taken, argument.value());
    } catch (const std::exception& e) {
      taken->responder.reject(task_panic_text(task_id, std::string(e.what())));
    } catch (...) {
      taken->responder.reject(task_panic_text(task_id, std::nullopt));
    }
  };
  runtime.run_blocking(std::move(run), answer_not_run(taken, task_id));
}

}  // namespace

void run_blocking_command(TaskRuntime& runtime, Call& call, std::string key, TaskBody body) {
  run_task(runtime, call, std::move(key),
           [body = std::move(body)](const std::shared_ptr<Call>& taken, const std::string& argument) {
             // The work takes its number only after the argument has been read, on the pool
             // thread.
             const std::uint64_t work_id = TaskRuntime::next_task_id();
             answer_json(taken->responder, run_guarded(work_id, [&] { return body(argument); }));
           });
}

void run_throttled_command(TaskRuntime& runtime, PermitQueue& permits, Call& call, std::string key,
                           TaskStartStep start) {
  run_task(
      runtime, call, std::move(key),
      [&runtime, &permits, start = std::move(start)](const std::shared_ptr<Call>& taken, const std::string& argument) {
        // An answer here, a cache hit, is sent at once, and no work number or permit is taken.
        TaskStart first = start(argument);
        if (first.answer) {
          answer_json(taken->responder, std::move(*first.answer));
          return;
        }
        const std::uint64_t work_id = TaskRuntime::next_task_id();
        // runtime and permits are captured by reference, which is why both must outlive the call.
        permits.when_free([&runtime, taken, work_id, blocking = std::move(first.blocking)](PermitQueue::Permit permit) {
          runtime.run_blocking(
              [taken, work_id, blocking, permit]() mutable {
                // run_guarded never throws, so the permit is always released, and this happens
                // before the answer is sent.
                Result<std::string> outcome = run_guarded(work_id, blocking);
                permit.release();
                answer_json(taken->responder, std::move(outcome));
              },
              answer_not_run(taken, work_id));
        });
      });
}

}  // namespace vm
