// Calls whose answers a test can wait for and read.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "commands/call.h"

namespace vm::testing {

// One slot's record: how often it was answered, and the ok flag and JSON of the latest answer, so
// a count above 1 shows a call answered twice.
struct Answer {
  int count = 0;
  bool ok = false;
  std::string json;
};

class CallRecorder {
 public:
  // A call whose answers are recorded under `slot`.
  Call make(std::string name, nlohmann::json args, std::size_t slot = 0) {
    {
      std::lock_guard lock(state_->mutex);
      // Grows the vector under the lock so the responder can index the slot later; slots may be
      // sparse, and skipped ones stay default Answers.
      if (state_->answers.size() <= slot) state_->answers.resize(slot + 1);
    }
    Call call;
    call.name = std::move(name);
    call.args = std::move(args);
    // The responder captures the shared state rather than the recorder, so an answer arriving on a
    // task thread after the recorder is gone still writes to live memory.
    call.responder = Responder([state = state_, slot](bool ok, std::string json) {
      std::lock_guard lock(state->mutex);
      Answer& answer = state->answers[slot];
      ++answer.count;
      answer.ok = ok;
      answer.json = std::move(json);
      ++state->total;
      state->changed.notify_all();
    });
    return call;
  }

  // Waits until `total` answers arrived (or `limit` passed); true when they did.
  bool wait_for(std::size_t total, std::chrono::seconds limit = std::chrono::seconds(30)) {
    std::unique_lock lock(state_->mutex);
    // The predicate covers spurious wakeups and returns at once when enough answers already came;
    // total counts answers, not slots, so a call answered twice counts twice.
    return state_->changed.wait_for(lock, limit, [&] { return state_->total >= static_cast<int>(total); });
  }

  Answer answer(std::size_t slot = 0) {
    std::lock_guard lock(state_->mutex);
    // at() throws for a slot that make never reserved.
    return state_->answers.at(slot);
  }

  std::vector<Answer> answers() {
    std::lock_guard lock(state_->mutex);
    return state_->answers;
  }

  int total() {
    std::lock_guard lock(state_->mutex);
    return state_->total;
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Answer> answers;
    int total = 0;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace vm::testing
