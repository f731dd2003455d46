// Where blocking work runs and how its result gets back to the main thread.
// The task runtime is the program's one implementation; plug-ins and tests
// see only this interface.
#pragma once

#include <functional>

namespace vm {

class WorkQueue {
 public:
  virtual ~WorkQueue() = default;
  // Runs `work` on the blocking pool and returns at once.
  virtual void run_blocking(std::function<void()> work) = 0;
  // Runs `work` on the main thread (see run_on_main).
  virtual void run_on_main(std::function<void()> work) = 0;
};

}  // namespace vm
