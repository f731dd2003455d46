// Stand-in until the task runtime is in the build: one detached thread per task.
#include <atomic>
#include <thread>

#include "commands/task_runtime.h"

namespace vm {

struct TaskRuntime::Pool {};

TaskRuntime::TaskRuntime(unsigned) : pool_(std::make_unique<Pool>()) {}
TaskRuntime::~TaskRuntime() = default;

std::uint64_t TaskRuntime::next_task_id() {
  static std::atomic<std::uint64_t> counter{0};
  return ++counter;
}

void TaskRuntime::spawn_blocking(std::function<void()> work) { std::thread(std::move(work)).detach(); }

}  // namespace vm
