/*
 * Writes the probe records as compact JSON by hand, with nlohmann::json used only for the
 * duration's number text. It also converts a double to an unsigned 64-bit integer with saturation.
 */
#include "probe/probe_result.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "core/json_text.h"

namespace vm::probe {

namespace {

std::string number_or_null(std::optional<std::uint64_t> value) {
  return value ? std::to_string(*value) : std::string("null");
}

}  // namespace

std::string serialize_probe_result(const ProbeResult& result) {
  std::string text = "{\"duration\":";
  // NaN and infinities have no JSON form, so they are written as null like an absent value.
  if (result.duration && std::isfinite(*result.duration)) {
    // The writer's shortest form that reads back exactly; 3 is written 3.0.
    text += nlohmann::json(*result.duration).dump();
  } else {
    text += "null";
  }
  text += ",\"width\":";
  text += number_or_null(result.width);
  text += ",\"height\":";
  text += number_or_null(result.height);
  text += ",\"bitrate\":";
  text += number_or_null(result.bitrate);
  text += '}';
  return text;
}

std::string serialize_audio_track(const AudioTrack& track) {
  std::string text = "{\"index\":" + std::to_string(track.index) + ",\"name\":";
  if (track.name) {
    // An absent name is written as null, not as an empty string.
    append_json_string(text, *track.name);
  } else {
    text += "null";
  }
  text += '}';
  return text;
}

std::string serialize_audio_tracks(const std::vector<AudioTrack>& tracks) {
  std::string text = "[";
  // Two tracks give "[{…},{…}]"; an empty vector gives "[]".
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    if (i > 0) text += ',';
    text += serialize_audio_track(tracks[i]);
  }
  text += ']';
  return text;
}

std::uint64_t saturating_u64(double value) {
  // Every comparison with NaN is false, so the negated test also catches NaN.
  if (!(value >= 1.0)) return 0;  // NaN, negative, below one
  // 2^64 exactly as a double; anything at or above it saturates.
  if (value >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  // Only values in [1, 2^64) reach the cast, so it is defined and drops the fraction: 2.9 gives 2.
  return static_cast<std::uint64_t>(value);
}

}  // namespace vm::probe
