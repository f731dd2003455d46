// MPEG audio (MP3): the playing time comes from the frame count of a Xing,
// Info or VBRI header in the first frame, else (constant bitrate) from the
// audio's length over the first frame's bitrate.
#include <array>

#include "probe/audio_reader.h"

namespace vm::probe {

namespace {

// How far past the tags the first frame is looked for.
constexpr std::uint64_t kSyncWindow = 128 * 1024;

struct FrameHeader {
  int version = 0;  // 1, 2, or 25 for MPEG 2.5
  int layer = 0;    // 1 to 3
  std::uint32_t bitrate_kbps = 0;
  std::uint32_t sample_rate = 0;
  bool mono = false;
  std::uint32_t length = 0;  // bytes, 0 for a free-format frame
  std::uint32_t samples = 0;
};

bool parse_header(const std::uint8_t* h, FrameHeader& f) {
  if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return false;
  const int version_bits = (h[1] >> 3) & 3;
  const int layer_bits = (h[1] >> 1) & 3;
  const int bitrate_index = h[2] >> 4;
  const int rate_index = (h[2] >> 2) & 3;
  if (version_bits == 1 || layer_bits == 0 || bitrate_index == 15 || rate_index == 3) return false;
  f.version = version_bits == 3 ? 1 : version_bits == 2 ? 2 : 25;
  f.layer = 4 - layer_bits;
  static constexpr std::uint16_t kRates[3] = {44100, 48000, 32000};
  f.sample_rate = kRates[rate_index] / (f.version == 1 ? 1 : f.version == 2 ? 2 : 4);
  static constexpr std::uint16_t kV1[3][15] = {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
                                               {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
                                               {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}};
  static constexpr std::uint16_t kV2[2][15] = {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
                                               {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}};
  f.bitrate_kbps = f.version == 1 ? kV1[f.layer - 1][bitrate_index] : kV2[f.layer == 1 ? 0 : 1][bitrate_index];
  const std::uint32_t padding = (h[2] >> 1) & 1;
  f.mono = (h[3] >> 6) == 3;
  if (f.layer == 1) {
    f.samples = 384;
    f.length = (12000 * f.bitrate_kbps / f.sample_rate + padding) * 4;
  } else {
    f.samples = (f.layer == 3 && f.version != 1) ? 576 : 1152;
    f.length = f.samples / 8 * 1000 * f.bitrate_kbps / f.sample_rate + padding;
  }
  if (f.bitrate_kbps == 0) f.length = 0;
  return true;
}

}  // namespace

AudioMillis read_mpeg_audio_millis(ByteSource& source) {
  const std::uint64_t length = source.size();
  const std::uint64_t start = skip_id3v2(source);
  if (start >= length) return Err{AudioFailure{}};

  // Find a frame header whose successor (when the file holds one) is a frame
  // header too, so that stray 0xFF bytes in the tags are not taken for one.
  std::array<std::uint8_t, 4096 + 3> chunk{};
  std::uint64_t frame_at = 0;
  FrameHeader frame;
  bool found = false;
  const std::uint64_t window_end = std::min(length, start + kSyncWindow);
  for (std::uint64_t at = start; at < window_end && !found; at += 4096) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), length - at));
    if (n < 4) break;
    if (!source.read_at(at, std::span(chunk.data(), n)).ok()) return Err{AudioFailure{}};
    for (std::size_t i = 0; i + 4 <= n && i < 4096 && !found; ++i) {
      FrameHeader f;
      if (!parse_header(chunk.data() + i, f)) continue;
      const std::uint64_t here = at + i;
      if (f.length > 0 && here + f.length + 4 <= length) {
        std::array<std::uint8_t, 4> next{};
        FrameHeader g;
        if (!source.read_at(here + f.length, next).ok() || !parse_header(next.data(), g)) continue;
        if (g.version != f.version || g.layer != f.layer || g.sample_rate != f.sample_rate) continue;
      }
      frame_at = here;
      frame = f;
      found = true;
    }
  }
  if (!found) return Err{AudioFailure{}};

  // A Xing or Info header sits after the side information of the first frame;
  // a VBRI header 32 bytes after the frame header.
  const std::uint32_t side = frame.version == 1 ? (frame.mono ? 17 : 32) : (frame.mono ? 9 : 17);
  std::array<std::uint8_t, 12> tag{};
  if (source.read_at(frame_at + 4 + side, tag).ok() &&
      (std::memcmp(tag.data(), "Xing", 4) == 0 || std::memcmp(tag.data(), "Info", 4) == 0) && (tag[7] & 1)) {
    const std::uint64_t frames = be32(tag.data() + 8);
    return scale_to_millis(frames * frame.samples, frame.sample_rate);
  }
  std::array<std::uint8_t, 18> vbri{};
  if (source.read_at(frame_at + 36, vbri).ok() && std::memcmp(vbri.data(), "VBRI", 4) == 0) {
    const std::uint64_t frames = be32(vbri.data() + 14);
    return scale_to_millis(frames * frame.samples, frame.sample_rate);
  }

  if (frame.bitrate_kbps == 0) return std::uint64_t{0};  // free format: length unknown
  std::uint64_t end = length;
  std::array<std::uint8_t, 3> id3v1{};
  if (length >= frame_at + 128 && source.read_at(length - 128, id3v1).ok() &&
      std::memcmp(id3v1.data(), "TAG", 3) == 0) {
    end -= 128;
  }
  // bytes × 8 ÷ kbps is milliseconds.
  const std::uint64_t bytes = end - frame_at;
  return scale_to_millis(bytes, std::uint64_t{frame.bitrate_kbps} * 125);
}

}  // namespace vm::probe
