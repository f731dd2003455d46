// Ogg Vorbis and Ogg Opus: the identification header of the first page gives
// the sample rate (Vorbis) or the pre-skip (Opus); the granule position of the
// stream's last page gives the sample count.
#include <array>

#include "probe/audio_reader.h"

namespace vm::probe {

namespace {

constexpr std::size_t kPageHeader = 27;
// The largest Ogg page: its last page starts no further than this from the end.
constexpr std::uint64_t kMaxPage = kPageHeader + 255 + 255 * 255;
constexpr std::size_t kChunk = 8192;

// Searches backwards from the end for the last page of `serial` that carries a
// granule position. Fails only when the end cannot be read.
Result<std::optional<std::uint64_t>, AudioFailure> last_granule(ByteSource& source, std::uint32_t serial) {
  const std::uint64_t length = source.size();
  const std::uint64_t floor = length > kMaxPage ? length - kMaxPage : 0;
  std::array<std::uint8_t, kChunk + kPageHeader> chunk{};
  std::uint64_t chunk_end = length;
  while (chunk_end > floor) {
    const std::uint64_t chunk_start = chunk_end - std::min<std::uint64_t>(kChunk, chunk_end - floor);
    // Read the piece plus the header bytes that may run over into the next.
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), length - chunk_start));
    auto status = source.read_at(chunk_start, std::span(chunk.data(), n));
    if (status.kind == ReadStatus::kOsError) return Err{AudioFailure{false}};
    if (!status.ok()) return Err{AudioFailure{}};
    for (std::size_t i = static_cast<std::size_t>(chunk_end - chunk_start); i-- > 0;) {
      if (i + kPageHeader > n) continue;
      const std::uint8_t* p = chunk.data() + i;
      if (std::memcmp(p, "OggS", 4) != 0 || p[4] != 0) continue;
      if (le32(p + 14) != serial) continue;
      const std::uint64_t granule = le64(p + 6);
      if (granule == ~std::uint64_t{0}) continue;  // no packet ends on this page
      return std::optional<std::uint64_t>(granule);
    }
    chunk_end = chunk_start;
  }
  return std::optional<std::uint64_t>();
}

}  // namespace

AudioMillis read_ogg_millis(ByteSource& source, bool opus) {
  std::array<std::uint8_t, kPageHeader + 255> page{};
  if (!source.read_at(0, std::span(page.data(), kPageHeader)).ok()) return Err{AudioFailure{}};
  if (std::memcmp(page.data(), "OggS", 4) != 0 || page[4] != 0) return Err{AudioFailure{}};
  const std::uint32_t serial = le32(page.data() + 14);
  const std::size_t segments = page[26];
  if (!source.read_at(kPageHeader, std::span(page.data() + kPageHeader, segments)).ok()) return Err{AudioFailure{}};
  // The first packet: lacing values up to the first one below 255.
  std::uint64_t packet = 0;
  for (std::size_t i = 0; i < segments; ++i) {
    packet += page[kPageHeader + i];
    if (page[kPageHeader + i] < 255) break;
  }
  const std::uint64_t packet_at = kPageHeader + segments;
  std::array<std::uint8_t, 30> head{};
  const std::size_t have = static_cast<std::size_t>(std::min<std::uint64_t>(packet, head.size()));
  if (!source.read_at(packet_at, std::span(head.data(), have)).ok()) return Err{AudioFailure{}};

  std::uint64_t rate = 48000;
  std::uint64_t pre_skip = 0;
  if (opus) {
    if (have < 8 || std::memcmp(head.data(), "OpusHead", 8) != 0) return Err{AudioFailure{}};
    if (packet < 19) return Err{AudioFailure{false}};
    pre_skip = le16(head.data() + 10);
  } else {
    if (have < 7 || std::memcmp(head.data(), "\x01vorbis", 7) != 0) return Err{AudioFailure{}};
    if (packet < 28) return Err{AudioFailure{false}};
    rate = le32(head.data() + 12);
    if (rate == 0) return Err{AudioFailure{}};
  }

  auto granule = last_granule(source, serial);
  if (!granule) return Err{granule.error()};
  if (!granule.value() || *granule.value() <= pre_skip) return std::uint64_t{0};
  return scale_to_millis(*granule.value() - pre_skip, rate);
}

}  // namespace vm::probe
