// libFuzzer target: the Matroska/WebM reader.
#include <cstddef>
#include <cstdint>

#include "probe/container_probe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The whole input is the file; the result is discarded, so only crashes and hangs count.
  vm::probe::MemorySource source({data, size});
  (void)vm::probe::probe_matroska_source(source);
  return 0;
}
