// The throttle of the ffprobe video probes: at most clamp(n, 2, 8) run at
// once, n being the processor count. A probe that finds every permit taken
// waits in the throttle's queue without holding a thread.
#pragma once

#include <cstdint>

#include "core/permit_queue.h"

namespace vm::probe {

// clamp(reported, 2, 8), with 4 when the system reports 0 processors.
std::uint64_t ffprobe_permit_count(unsigned reported_processors);

// The process-wide throttle, created at its first use.
PermitQueue& ffprobe_permits();

}  // namespace vm::probe
