#include "probe/ffprobe_throttle.h"

#include <algorithm>
#include <thread>

namespace vm::probe {

void PermitPool::acquire() {
  std::unique_lock lock(mutex_);
  freed_.wait(lock, [this] { return free_ > 0; });
  --free_;
}

void PermitPool::release() {
  {
    std::lock_guard lock(mutex_);
    ++free_;
  }
  freed_.notify_one();
}

std::uint64_t PermitPool::available() {
  std::lock_guard lock(mutex_);
  return free_;
}

std::uint64_t ffprobe_permit_count(unsigned reported_processors) {
  const unsigned n = reported_processors == 0 ? 4 : reported_processors;
  return std::clamp(n, 2u, 8u);
}

PermitPool& ffprobe_permits() {
  static PermitPool pool(ffprobe_permit_count(std::thread::hardware_concurrency()));
  return pool;
}

}  // namespace vm::probe
