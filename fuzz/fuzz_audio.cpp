// libFuzzer target: the audio readers. The first byte picks the kind.
#include <cstddef>
#include <cstdint>

#include "probe/audio_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto kind = static_cast<vm::probe::AudioKind>(data[0] % 6);
  vm::probe::MemorySource source({data + 1, size - 1});
  (void)vm::probe::read_audio(source, kind);
  return 0;
}
