/*
 * Runs blocking work that produces a JSON result and answers a plug-in call with it, on the
 * queue's pool or, with no queue, at once on the caller's thread. guarded turns anything the work
 * throws into an error result, so the answer is always given. The second form carries the result
 * back to the main thread through run_on_main and hands it, with the reply, to a main-thread step.
 */
#include "plugins/common/blocking_call.h"

#include <exception>
#include <string>
#include <utility>

#include "core/answer.h"

namespace vm::plugins {

namespace {

// Calls `work`, turning an exception into an error.
Result<nlohmann::json> guarded(const JsonWork& work) {
  try {
    return work();
  } catch (const std::exception& error) {
    return fail(std::string("internal error: ") + error.what());
  } catch (...) {
    return fail("internal error");
  }
}

}  // namespace

void run_blocking_call(WorkQueue* queue, Responder reply, JsonWork work) {
  // The reply sits behind a shared pointer that the job and, in the second form, the main-thread
  // step both hold.
  auto shared = std::make_shared<Responder>(std::move(reply));
  auto job = [shared, work = std::move(work)] {
    answer(*shared, guarded(work));
  };
  if (queue) {
    queue->run_blocking(std::move(job));
  } else {
    job();
  }
}

void run_blocking_call_then(WorkQueue* queue, Responder reply, JsonWork work, MainStep then) {
  auto shared = std::make_shared<Responder>(std::move(reply));
  auto job = [queue, shared, work = std::move(work), then = std::move(then)] {
    // The result is kept behind a pointer, so the finish step copies only the pointer; it is moved
    // out exactly once, into `then`.
    auto result = std::make_shared<Result<nlohmann::json>>(guarded(work));
    auto finish = [shared, result, then] {
      // An exception from the main-thread step still answers the call, as a rejection.
      try {
        then(std::move(*result), *shared);
      } catch (const std::exception& error) {
        shared->reject(std::string("internal error: ") + error.what());
      } catch (...) {
        shared->reject("internal error");
      }
    };
    if (queue) {
      queue->run_on_main(std::move(finish));
    } else {
      finish();
    }
  };
  if (queue) {
    queue->run_blocking(std::move(job));
  } else {
    job();
  }
}

}  // namespace vm::plugins
