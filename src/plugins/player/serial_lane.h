// Runs jobs on the blocking pool strictly one after another, in the order
// they were posted: one lane per window keeps a player's start, calls and
// stop in the page's order.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "core/work_queue.h"

namespace vm::player {

class SerialLane {
 public:
  explicit SerialLane(WorkQueue& work);

  // `job` runs on a blocking-pool thread after every job posted before it
  // has finished. It must not throw.
  void post(std::function<void()> job);

 private:
  struct State {
    std::mutex mutex;
    std::deque<std::function<void()>> jobs;
    bool running = false;
  };
  static void drain(const std::shared_ptr<State>& state);

  WorkQueue& work_;
  std::shared_ptr<State> state_;
};

}  // namespace vm::player
