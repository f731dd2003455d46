/*
 * Queues jobs under a shared mutex and lets at most one drain task run them on the work queue. The
 * running flag decides whether post starts a new drain, and the drain clears it only when it finds
 * the queue empty, under the same lock.
 */
#include "plugins/player/serial_lane.h"

#include <utility>

namespace vm::player {

SerialLane::SerialLane(WorkQueue& work) : work_(work), state_(std::make_shared<State>()) {}

void SerialLane::post(std::function<void()> job) {
  {
    std::lock_guard lock(state_->mutex);
    state_->jobs.push_back(std::move(job));
    if (state_->running) return;
    state_->running = true;
  }
  // The drain captures the shared state rather than the lane, so queued jobs still run if the lane
  // goes first.
  work_.run_blocking([state = state_] { drain(state); });
}

void SerialLane::drain(const std::shared_ptr<State>& state) {
  for (;;) {
    std::function<void()> job;
    {
      std::lock_guard lock(state->mutex);
      if (state->jobs.empty()) {
        state->running = false;
        return;
      }
      job = std::move(state->jobs.front());
      state->jobs.pop_front();
    }
    try {
      job();
    } catch (...) {
      // A job answers its own call; nothing may leave the pool thread.
    }
  }
}

}  // namespace vm::player
