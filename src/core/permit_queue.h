// A counting semaphore whose waiters hold no thread. A taker that finds every
// permit in use leaves a step behind instead of blocking; the step runs with
// the permit as soon as one is given back, on the thread that gives it back.
// The step should only hand the real work on (to the task runtime), so that
// giving a permit back stays cheap.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace vm {

class PermitQueue {
 public:
  // One permit, held while any copy of it lives; the last copy to go gives
  // it back.
  class Permit {
   public:
    Permit() = default;
    explicit operator bool() const { return held_ != nullptr; }
    // Gives the permit back now (when this is its last copy).
    void release() { held_.reset(); }

   private:
    friend class PermitQueue;
    explicit Permit(std::shared_ptr<void> held) : held_(std::move(held)) {}
    std::shared_ptr<void> held_;
  };
  using Step = std::function<void(Permit)>;

  explicit PermitQueue(std::uint64_t count) : free_(count) {}
  PermitQueue(const PermitQueue&) = delete;
  PermitQueue& operator=(const PermitQueue&) = delete;

  // Runs `step` with a permit: here and now when one is free, otherwise later
  // on the thread that gives one back. Waiters are served in arrival order.
  // `step` must not throw.
  void when_free(Step step);

  // Permits free now, and steps waiting for one.
  std::uint64_t available() const;
  std::size_t waiting() const;

 private:
  Permit make_permit();
  void give_back();

  mutable std::mutex mutex_;
  std::uint64_t free_;
  std::deque<Step> waiters_;
  bool handing_out_ = false;  // a thread is serving waiters (keeps it a loop, not a recursion)
};

}  // namespace vm
