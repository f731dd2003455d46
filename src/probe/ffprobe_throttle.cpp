/*
 * Derives the ffprobe permit count from the processor count and holds the one process-wide queue
 * of those permits.
 */
#include "probe/ffprobe_throttle.h"

#include <algorithm>
#include <thread>

namespace vm::probe {

std::uint64_t ffprobe_permit_count(unsigned reported_processors) {
  const unsigned n = reported_processors == 0 ? 4 : reported_processors;
  return std::clamp(n, 2u, 8u);
}

PermitQueue& ffprobe_permits() {
  static PermitQueue queue(ffprobe_permit_count(std::thread::hardware_concurrency()));
  return queue;
}

}  // namespace vm::probe
