// FLAC: the playing time comes from the STREAMINFO block's sample count and
// sample rate. The other metadata blocks are checked to lie inside the file.
#include <array>

#include "probe/audio_reader.h"

namespace vm::probe {

namespace {
constexpr unsigned kMaxBlocks = 4096;
}

AudioMillis read_flac_millis(ByteSource& source) {
  // Any ID3v2 tags before the "fLaC" marker are skipped.
  const std::uint64_t start = skip_id3v2(source);
  std::array<std::uint8_t, 4> magic{};
  if (!source.read_at(start, magic).ok() || std::memcmp(magic.data(), "fLaC", 4) != 0) return Err{AudioFailure{}};
  // The first block's 4-byte header followed by the 34 bytes of STREAMINFO.
  std::array<std::uint8_t, 4 + 34> info{};
  if (!source.read_at(start + 4, info).ok()) return Err{AudioFailure{}};
  const std::uint32_t info_length = (std::uint32_t{info[1]} << 16) | (info[2] << 8) | info[3];
  // Type 0 is STREAMINFO, which must come first; a shorter length could not hold the fields read
  // below.
  if ((info[0] & 0x7F) != 0 || info_length < 34) return Err{AudioFailure{}};
  const std::uint8_t* s = info.data() + 4;
  // The rate is 20 bits and the sample count 36 bits; 441,000 samples at 44,100 Hz give 10,000 ms.
  const std::uint32_t rate = (std::uint32_t{s[10]} << 12) | (s[11] << 4) | (s[12] >> 4);
  const std::uint64_t samples = (std::uint64_t{s[13] & 0x0Fu} << 32) | be32(s + 14);
  if (rate == 0) return Err{AudioFailure{}};

  bool last = info[0] & 0x80;
  // The next block starts after the marker, this header and the declared length, not after the 34
  // bytes read.
  std::uint64_t offset = start + 8 + info_length;
  for (unsigned n = 0; !last; ++n) {
    if (n >= kMaxBlocks) return Err{AudioFailure{}};
    std::array<std::uint8_t, 4> head{};
    if (!source.read_at(offset, head).ok()) return Err{AudioFailure{}};
    last = head[0] & 0x80;
    const std::uint64_t length = (std::uint64_t{head[1]} << 16) | (head[2] << 8) | head[3];
    offset += 4 + length;
    // Each block must end inside the file; the sum cannot wrap, since each length is below 2^24
    // and there are at most 4096 blocks.
    if (offset > source.size()) return Err{AudioFailure{}};
  }
  return scale_to_millis(samples, rate);
}

}  // namespace vm::probe
