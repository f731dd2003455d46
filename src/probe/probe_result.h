// The records the probe commands answer, and their JSON forms.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vm::probe {

struct ProbeResult {
  std::optional<double> duration;  // seconds
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
  std::optional<std::uint64_t> bitrate;  // bits per second

  bool operator==(const ProbeResult&) const = default;
};

struct AudioTrack {
  std::uint32_t index = 0;
  std::optional<std::string> name;

  bool operator==(const AudioTrack&) const = default;
};

// {"duration":…,"width":…,"height":…,"bitrate":…} without white space; an
// absent, NaN or infinite value is null, a whole duration keeps its ".0".
std::string serialize_probe_result(const ProbeResult& result);

// {"index":…,"name":…} without white space.
std::string serialize_audio_track(const AudioTrack& track);
std::string serialize_audio_tracks(const std::vector<AudioTrack>& tracks);

// Converts to an unsigned 64-bit integer by dropping the fraction: NaN and
// values below 1 give 0, values of 2^64 or more give the largest value.
std::uint64_t saturating_u64(double value);

}  // namespace vm::probe
