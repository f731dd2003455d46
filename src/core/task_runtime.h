// The task runtime: a dedicated blocking pool for work that must stay off the
// main thread (listing folders, probing media, the plug-ins' file work). Every
// task and every piece of blocking work gets a number from one process-wide
// counter starting at 1.
//
// The pool starts a thread when work arrives and no idle thread can take it,
// up to `max_threads`; a thread idle for `idle_timeout` ends. Destroying the
// runtime cancels the work that has not begun (its cancel step runs instead),
// ends the child processes the running work started and waits for that work.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/work_queue.h"

namespace vm {

class TaskRuntime final : public WorkQueue {
 public:
  // Why a piece of work did not run.
  enum class NotRun {
    Shutdown,  // the runtime was shutting down before the work began
    NoThread,  // no thread could be started to run it
  };
  // Runs in place of the work, on whichever thread learnt that it cannot run;
  // `reason` is a text for NoThread, empty for Shutdown.
  using Cancel = std::function<void(NotRun why, const std::string& reason)>;

  explicit TaskRuntime(unsigned max_threads = 256,
                       std::chrono::milliseconds idle_timeout = std::chrono::milliseconds(10000));
  ~TaskRuntime() override;
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  // The next number of the process-wide task counter.
  static std::uint64_t next_task_id();

  // Runs `work` on the blocking pool and returns at once. `work` should not
  // throw; anything it throws is swallowed so the pool thread survives.
  void run_blocking(std::function<void()> work) override;
  void run_blocking(std::function<void()> work, Cancel on_cancel);

  // The main thread's hand-off (run_on_main).
  void run_on_main(std::function<void()> work) override;

  // Cancels the work that has not begun, ends the child processes that the
  // running work started (ChildProcesses) and waits for the running work:
  // for ever, or for `grace` at most. True when no work runs any more; false
  // when some still runs after `grace`: the runtime, and whatever that work
  // uses, must then stay alive (the program exits without tearing them
  // down). Afterwards new work is cancelled at once. Safe to call more than
  // once; the destructor calls it without a grace.
  bool shutdown(std::optional<std::chrono::milliseconds> grace = std::nullopt);

  // Threads alive in the pool now (busy or idle).
  unsigned thread_count() const;

 private:
  struct Pool;
  std::unique_ptr<Pool> pool_;
};

}  // namespace vm
