// The throttle of the ffprobe video probes: at most clamp(n, 2, 8) run at
// once, n being the processor count. Created at its first use.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace vm::probe {

// The throttle of the video probes: a counting semaphore.
class PermitPool {
 public:
  explicit PermitPool(std::uint64_t count) : free_(count) {}
  void acquire();
  void release();
  std::uint64_t available();

 private:
  std::mutex mutex_;
  std::condition_variable freed_;
  std::uint64_t free_;
};

// Holds one permit for its lifetime.
class Permit {
 public:
  explicit Permit(PermitPool& pool) : pool_(pool) { pool_.acquire(); }
  ~Permit() { pool_.release(); }
  Permit(const Permit&) = delete;
  Permit& operator=(const Permit&) = delete;

 private:
  PermitPool& pool_;
};

// clamp(reported, 2, 8), with 4 when the system reports 0 processors.
std::uint64_t ffprobe_permit_count(unsigned reported_processors);

// The process-wide throttle, created at its first use.
PermitPool& ffprobe_permits();

}  // namespace vm::probe
