// Audio metadata reader: the playing time and overall bitrate of MPEG audio,
// MP4 audio, RIFF WAVE, Ogg Vorbis, FLAC and Ogg Opus files. The kind comes
// from the caller (the file's extension), never from the content.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/result.h"
#include "probe/byte_source.h"

namespace vm::probe {

enum class AudioKind { kMpeg, kMp4, kWav, kVorbis, kFlac, kOpus };

struct AudioProperties {
  std::uint64_t millis = 0;                   // playing time; 0 when unknown
  std::optional<std::uint32_t> overall_kbps;  // whole file's bits per millisecond
};

// A failed read. `names_kind` is false for the failures that name no kind.
struct AudioFailure {
  bool names_kind = true;
};

Result<AudioProperties, AudioFailure> read_audio(ByteSource& source, AudioKind kind);

// "failed to parse Mpeg file" and so on, or "failed to parse file".
std::string audio_failure_text(AudioKind kind, const AudioFailure& failure);

// The readers of each kind: the playing time in milliseconds.
using AudioMillis = Result<std::uint64_t, AudioFailure>;
AudioMillis read_mpeg_audio_millis(ByteSource& source);
AudioMillis read_wav_millis(ByteSource& source);
AudioMillis read_ogg_millis(ByteSource& source, bool opus);
AudioMillis read_flac_millis(ByteSource& source);
AudioMillis read_mp4_audio_millis(ByteSource& source);

// n × 1000 ÷ d without overflow, saturated; 0 when d is 0.
std::uint64_t scale_to_millis(std::uint64_t n, std::uint64_t d);

// The end of the ID3v2 tags at the start of a file (0 when there are none).
std::uint64_t skip_id3v2(ByteSource& source);

}  // namespace vm::probe
