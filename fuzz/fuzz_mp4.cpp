// libFuzzer target: the MP4/QuickTime box reader and the probe's arithmetic.
#include <cstddef>
#include <cstdint>

#include "probe/container_probe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vm::probe::MemorySource source({data, size});
  (void)vm::probe::probe_mp4_source(source);
  return 0;
}
