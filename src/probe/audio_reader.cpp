/*
 * Reads an audio file's length in milliseconds by its container kind and derives an overall bit
 * rate from the file size. read_audio dispatches to one reader per kind, each giving an
 * AudioMillis result, and turns a success into AudioProperties. audio_failure_text names the kind
 * only when the failure says to.
 */
#include "probe/audio_reader.h"

#include <algorithm>
#include <array>
#include <limits>

#include "probe/mp4_reader.h"

namespace vm::probe {

// Ticks to milliseconds, saturating: 88200 ticks at a timescale of 44100 give 2000 ms.
std::uint64_t scale_to_millis(std::uint64_t n, std::uint64_t d) { return mul_div_saturating(n, 1000, d); }

std::uint64_t skip_id3v2(ByteSource& source) {
  std::uint64_t offset = 0;
  // Some files carry more than one tag; a few is all any real file has.
  for (int i = 0; i < 4; ++i) {
    std::array<std::uint8_t, 10> h{};
    // A short read ends the scan, as does anything other than "ID3" at the offset.
    if (!source.read_at(offset, h).ok()) break;
    if (h[0] != 'I' || h[1] != 'D' || h[2] != '3') break;
    if ((h[6] | h[7] | h[8] | h[9]) & 0x80) break;  // not a sync-safe size
    // Each size byte carries 7 bits: 00 00 02 01 gives 2·128 + 1 = 257 bytes.
    const std::uint64_t size = (std::uint64_t{h[6]} << 21) | (h[7] << 14) | (h[8] << 7) | h[9];
    // Header, body, and a 10-byte footer when flag 0x10 is set: a 257-byte tag without footer
    // moves the offset by 267.
    offset += 10 + size + ((h[5] & 0x10) ? 10 : 0);
  }
  return offset;
}

AudioMillis read_mp4_audio_millis(ByteSource& source) {
  auto movie = read_mp4_movie(source);
  // Any failure to read the movie becomes a plain AudioFailure.
  if (!movie) return Err{AudioFailure{}};
  return scale_to_millis(movie.value().duration, movie.value().timescale);
}

Result<AudioProperties, AudioFailure> read_audio(ByteSource& source, AudioKind kind) {
  AudioMillis millis = Err{AudioFailure{}};
  switch (kind) {
    case AudioKind::kMpeg:
      millis = read_mpeg_audio_millis(source);
      break;
    case AudioKind::kMp4:
      millis = read_mp4_audio_millis(source);
      break;
    case AudioKind::kWav:
      millis = read_wav_millis(source);
      break;
    case AudioKind::kVorbis:
      millis = read_ogg_millis(source, false);
      break;
    case AudioKind::kFlac:
      millis = read_flac_millis(source);
      break;
    case AudioKind::kOpus:
      millis = read_ogg_millis(source, true);
      break;
  }
  if (!millis) return Err{millis.error()};
  AudioProperties properties;
  properties.millis = millis.value();
  // The whole file's bits per millisecond are its kilobits per second.
  if (kind != AudioKind::kMp4 || properties.millis > 0) {
    std::uint64_t kbps = 0;
    if (properties.millis > 0) {
      // Bytes times 8 over milliseconds: 4,000,000 bytes over 200,000 ms gives 160 kbps, capped at
      // the uint32 maximum.
      kbps = std::min<std::uint64_t>(mul_div_saturating(source.size(), 8, properties.millis),
                                     std::numeric_limits<std::uint32_t>::max());
    }
    properties.overall_kbps = static_cast<std::uint32_t>(kbps);
  }
  return properties;
}

std::string audio_failure_text(AudioKind kind, const AudioFailure& failure) {
  // Failures that don't name their kind all get the generic text.
  if (!failure.names_kind) return "failed to parse file";
  switch (kind) {
    case AudioKind::kMpeg:
      return "failed to parse Mpeg file";
    case AudioKind::kMp4:
      return "failed to parse Mp4 file";
    case AudioKind::kWav:
      return "failed to parse Wav file";
    case AudioKind::kVorbis:
      return "failed to parse Vorbis file";
    case AudioKind::kFlac:
      return "failed to parse Flac file";
    case AudioKind::kOpus:
      return "failed to parse Opus file";
  }
  return "failed to parse file";
}

}  // namespace vm::probe
