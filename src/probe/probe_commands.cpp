/*
 * Bodies of the probe commands. The container reader answers without a cache, while the
 * ffprobe-backed commands key cached results by a file stamp read before the probe. A hit is
 * serialised afresh on each call.
 */
#include "probe/probe_commands.h"

#include "probe/container_probe.h"
#include "probe/ffprobe_runner.h"

namespace vm::probe {

Result<std::string> probe_media(const std::string& path) {
  auto result = probe_container_file(path);
  // This command never runs ffprobe and never touches a cache.
  if (!result) return Err{std::move(result).error()};
  return serialize_probe_result(result.value());
}

MediaProbeLookup look_up_media_probe(MediaProbeCache& cache, const std::string& path) {
  // The stamp is read once, before the probe: a file that changes while it is
  // probed leaves a stale entry behind, never a wrong one.
  MediaProbeLookup lookup{file_stamp(path), std::nullopt};
  if (lookup.stamp) {
    if (auto hit = cache.lookup(path, *lookup.stamp)) lookup.answer = serialize_probe_result(*hit);
  }
  return lookup;
}

Result<std::string> probe_and_cache(MediaProbeCache& cache, const std::string& path,
                                    const std::optional<FileStamp>& stamp) {
  // A failed run is never stored, so the next request for the path runs ffprobe again.
  auto result = run_ffprobe_probe(path);
  if (!result) return Err{std::move(result).error()};
  // Without a stamp (stat failed) the result is returned but not cached, since no later stamp
  // could match it.
  if (stamp) cache.insert(path, *stamp, result.value());
  return serialize_probe_result(result.value());
}

Result<std::string> probe_media_ffprobe(MediaProbeCache& cache, const std::string& path) {
  MediaProbeLookup lookup = look_up_media_probe(cache, path);
  // On a hit the probe is skipped entirely.
  if (lookup.answer) return std::move(*lookup.answer);
  return probe_and_cache(cache, path, lookup.stamp);
}

Result<std::string> audio_track_names(AudioNameCache& cache, const std::string& path) {
  // Same rule as the media probe: the stamp comes first, so a file that changes mid-probe leaves a
  // stale entry, never a wrong one.
  const std::optional<FileStamp> stamp = file_stamp(path);
  if (stamp) {
    if (auto hit = cache.lookup(path, *stamp)) return serialize_audio_tracks(*hit);
  }
  auto tracks = run_ffprobe_audio_tracks(path);
  if (!tracks) return Err{std::move(tracks).error()};
  if (stamp) cache.insert(path, *stamp, tracks.value());
  return serialize_audio_tracks(tracks.value());
}

}  // namespace vm::probe
