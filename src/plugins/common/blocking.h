// Runs a plug-in operation's blocking part off the main thread and answers
// the call with its result. Nothing thrown inside crosses the thread: it
// becomes the call's error.
#pragma once

#include <functional>
#include <memory>

#include <nlohmann/json.hpp>

#include "core/responder.h"
#include "core/result.h"
#include "shell/plugin.h"

namespace vm::plugins {

using JsonWork = std::function<Result<nlohmann::json>()>;

// Without a queue the work runs at once on the calling thread.
void run_blocking(shell::WorkQueue* queue, Responder reply, JsonWork work);

// Same, then `then` runs on the main thread with the result and the reply.
using MainStep = std::function<void(Result<nlohmann::json>, Responder&)>;
void run_blocking_then(shell::WorkQueue* queue, Responder reply, JsonWork work, MainStep then);

// Calls `work`, turning an exception into an error.
Result<nlohmann::json> guarded(const JsonWork& work);

}  // namespace vm::plugins
