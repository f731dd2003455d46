// MPEG audio (MP3): the playing time comes from the frame count of a Xing,
// Info or VBRI header in the first frame, else (constant bitrate) from the
// audio's length over the first frame's bitrate.
//
// A file is taken for MPEG audio only when a run of frames is found: past the
// ID3v2 tags (and any junk after them) a frame header counts as the first
// frame only when the next frame headers follow, each exactly where the
// previous frame's length says. Stray sync bytes in tags, pictures, random
// data or another container's media are thus not taken for a stream, and a
// file that begins as another container is refused outright, whatever audio
// it carries.
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "probe/audio_reader.h"

namespace vm::probe {

namespace {

// How far past the tags the first frame is looked for.
constexpr std::uint64_t kSyncWindow = 128 * 1024;
// Frames that must follow a candidate, each where the one before it ends,
// before it is taken for the first frame (fewer when the stream ends first).
constexpr int kFramesToConfirm = 3;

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

// A frame of the same stream: frames differ in bitrate, padding and channel
// mode, never in version, layer or sample rate.
bool same_stream(const FrameHeader& a, const FrameHeader& b) {
  return a.version == b.version && a.layer == b.layer && a.sample_rate == b.sample_rate;
}

bool starts_with(const std::uint8_t* bytes, std::string_view magic) {
  return std::memcmp(bytes, magic.data(), magic.size()) == 0;
}

// True when the bytes at `at` begin a file of another container format
// (MP4/QuickTime, Matroska/WebM, RIFF, Ogg, FLAC, AIFF), which may well carry
// MPEG audio inside but is not an MPEG audio stream.
bool starts_as_other_container(ByteSource& source, std::uint64_t at) {
  std::array<std::uint8_t, 8> head{};
  if (!source.read_at(at, head).ok()) return false;
  const std::uint8_t* h = head.data();
  if (starts_with(h, "\x1A\x45\xDF\xA3") || starts_with(h, "RIFF") || starts_with(h, "OggS") ||
      starts_with(h, "fLaC") || starts_with(h, "FORM")) {
    return true;
  }
  for (std::string_view box : {"ftyp", "moov", "mdat", "free", "skip", "wide"}) {
    if (starts_with(h + 4, box)) return true;
  }
  return false;
}

// Where the audio ends: before an ID3v1 tag and an APEv2 tag at the end.
std::uint64_t audio_end(ByteSource& source) {
  std::uint64_t end = source.size();
  std::array<std::uint8_t, 3> id3v1{};
  if (end >= 128 && source.read_at(end - 128, id3v1).ok() && starts_with(id3v1.data(), "TAG")) end -= 128;
  std::array<std::uint8_t, 32> ape{};
  if (end >= 32 && source.read_at(end - 32, ape).ok() && starts_with(ape.data(), "APETAGEX")) {
    // The size counts the items and this footer; a header, when flagged, comes before them.
    const std::uint64_t size = std::uint64_t{le32(ape.data() + 12)} + ((ape[23] & 0x80) ? 32 : 0);
    if (size >= 32 && size <= end) end -= size;
  }
  return end;
}

// True when the frame `first` at `at` starts a run of frames: the next
// kFramesToConfirm frame headers follow, each where the frame before it ends,
// or the run reaches the end of the audio exactly, or its last frame is cut
// off by the end of the file.
bool starts_run(ByteSource& source, std::uint64_t at, const FrameHeader& first, std::uint64_t end) {
  if (first.length == 0) return false;  // free format: no length to follow
  std::uint64_t next = at + first.length;
  if (next > end) return false;
  for (int i = 0; i < kFramesToConfirm; ++i) {
    if (next == end) return true;
    std::array<std::uint8_t, 4> bytes{};
    if (end - next < bytes.size() || !source.read_at(next, bytes).ok()) return false;
    FrameHeader f;
    if (!parse_header(bytes.data(), f) || f.length == 0 || !same_stream(first, f)) return false;
    if (f.length > end - next) return true;  // the last frame, cut short
    next += f.length;
  }
  return true;
}

}  // namespace

AudioMillis read_mpeg_audio_millis(ByteSource& source) {
  // The tags at the end first: the reads at the start then share one window.
  const std::uint64_t end = audio_end(source);
  const std::uint64_t start = skip_id3v2(source);
  if (start >= end || starts_as_other_container(source, start)) return Err{AudioFailure{}};

  // The window is searched in pieces that overlap by the 3 bytes a header
  // needs beyond its first.
  std::array<std::uint8_t, 4096> chunk{};
  std::uint64_t frame_at = 0;
  FrameHeader frame;
  bool found = false;
  const std::uint64_t window_end = std::min(end, start + kSyncWindow);
  for (std::uint64_t at = start; at + 4 <= window_end && !found; at += chunk.size() - 3) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), end - at));
    if (!source.read_at(at, std::span(chunk.data(), n)).ok()) return Err{AudioFailure{}};
    for (std::size_t i = 0; i + 4 <= n && !found; ++i) {
      FrameHeader f;
      if (chunk[i] != 0xFF || !parse_header(chunk.data() + i, f) || !starts_run(source, at + i, f, end)) continue;
      frame_at = at + i;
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
      (starts_with(tag.data(), "Xing") || starts_with(tag.data(), "Info")) && (tag[7] & 1)) {
    const std::uint64_t frames = be32(tag.data() + 8);
    return scale_to_millis(frames * frame.samples, frame.sample_rate);
  }
  std::array<std::uint8_t, 18> vbri{};
  if (source.read_at(frame_at + 36, vbri).ok() && starts_with(vbri.data(), "VBRI")) {
    const std::uint64_t frames = be32(vbri.data() + 14);
    return scale_to_millis(frames * frame.samples, frame.sample_rate);
  }
  // bytes × 8 ÷ kbps is milliseconds.
  return scale_to_millis(end - frame_at, std::uint64_t{frame.bitrate_kbps} * 125);
}

}  // namespace vm::probe
