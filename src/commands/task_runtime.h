// The task runtime: a dedicated blocking pool for work that must stay off the
// main thread (listing folders, probing media). Every task and every piece of
// blocking work gets a number from one process-wide counter starting at 1.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace vm {

class TaskRuntime {
 public:
  explicit TaskRuntime(unsigned max_threads = 256);
  ~TaskRuntime();
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  // The next number of the process-wide task counter.
  static std::uint64_t next_task_id();

  // Runs `work` on the blocking pool and returns at once. `work` must not
  // throw; wrap it with the helpers of the dispatcher when it may.
  void spawn_blocking(std::function<void()> work);

 private:
  struct Pool;
  std::unique_ptr<Pool> pool_;
};

}  // namespace vm
