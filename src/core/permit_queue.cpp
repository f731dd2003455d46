#include "core/permit_queue.h"

#include <utility>

namespace vm {

PermitQueue::Permit PermitQueue::make_permit() {
  // The permit object itself is never read: its deleter is what gives it back.
  return Permit(std::shared_ptr<void>(this, [](PermitQueue* queue) { queue->give_back(); }));
}

void PermitQueue::when_free(Step step) {
  {
    std::lock_guard lock(mutex_);
    if (free_ == 0 || !waiters_.empty()) {
      waiters_.push_back(std::move(step));
      return;
    }
    --free_;
  }
  step(make_permit());
}

void PermitQueue::give_back() {
  std::unique_lock lock(mutex_);
  ++free_;
  // A step that gives its permit back at once (work refused by a runtime
  // that is shutting down) lands here again; the thread already serving the
  // queue goes on with the next waiter instead of recursing.
  if (handing_out_) return;
  handing_out_ = true;
  while (free_ > 0 && !waiters_.empty()) {
    Step next = std::move(waiters_.front());
    waiters_.pop_front();
    --free_;
    lock.unlock();
    try {
      next(make_permit());
    } catch (...) {
      // A step must not throw; its permit went back when it unwound.
    }
    next = nullptr;
    lock.lock();
  }
  handing_out_ = false;
}

std::uint64_t PermitQueue::available() const {
  std::lock_guard lock(mutex_);
  return free_;
}

std::size_t PermitQueue::waiting() const {
  std::lock_guard lock(mutex_);
  return waiters_.size();
}

}  // namespace vm
