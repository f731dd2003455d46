// Answers a plug-in call from blocking work: the work runs on the task
// runtime's pool and its result answers the call. Nothing thrown inside
// crosses the thread: it becomes the call's error.
#pragma once

#include <functional>
#include <memory>

#include <nlohmann/json.hpp>

#include "core/responder.h"
#include "core/result.h"
#include "core/work_queue.h"

namespace vm::plugins {

using JsonWork = std::function<Result<nlohmann::json>()>;

// Without a queue the work runs at once on the calling thread.
void run_blocking_call(WorkQueue* queue, Responder reply, JsonWork work);

// Same, then `then` runs on the main thread with the result and the reply.
using MainStep = std::function<void(Result<nlohmann::json>, Responder&)>;
void run_blocking_call_then(WorkQueue* queue, Responder reply, JsonWork work, MainStep then);

}  // namespace vm::plugins
