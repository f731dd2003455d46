// RIFF WAVE: the playing time is the "data" chunk's length over the byte rate
// of the "fmt " chunk.
#include <array>

#include "probe/audio_reader.h"

namespace vm::probe {

namespace {
constexpr unsigned kMaxChunks = 4096;
}

AudioMillis read_wav_millis(ByteSource& source) {
  std::array<std::uint8_t, 12> riff{};
  if (!source.read_at(0, riff).ok()) return Err{AudioFailure{}};
  if (std::memcmp(riff.data(), "RIFF", 4) != 0 || std::memcmp(riff.data() + 8, "WAVE", 4) != 0) {
    return Err{AudioFailure{}};
  }
  std::optional<std::uint32_t> byte_rate;
  std::uint64_t offset = 12;
  for (unsigned n = 0; n < kMaxChunks; ++n) {
    std::array<std::uint8_t, 8> head{};
    if (!source.read_at(offset, head).ok()) return Err{AudioFailure{}};
    const std::uint64_t size = le32(head.data() + 4);
    const std::uint64_t data = offset + 8;
    if (std::memcmp(head.data(), "fmt ", 4) == 0) {
      std::array<std::uint8_t, 16> fmt{};
      if (size < fmt.size() || !source.read_at(data, fmt).ok()) return Err{AudioFailure{}};
      const std::uint32_t rate = le32(fmt.data() + 8);
      if (le16(fmt.data() + 2) == 0 || le32(fmt.data() + 4) == 0) return Err{AudioFailure{}};
      byte_rate = rate;
    } else if (std::memcmp(head.data(), "data", 4) == 0) {
      if (!byte_rate) return Err{AudioFailure{}};
      // A stream written live may leave its size unset: count what is there.
      const std::uint64_t present = source.size() - data;
      const std::uint64_t length = size < present ? size : present;
      return scale_to_millis(length, *byte_rate);
    }
    offset = data + size + (size & 1);  // chunks are padded to an even length
    if (offset >= source.size()) break;
  }
  return Err{AudioFailure{}};
}

}  // namespace vm::probe
