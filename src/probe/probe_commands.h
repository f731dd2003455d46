// The bodies of the three probe commands. Each gives the reply's JSON text or
// the error text.
#pragma once

#include <optional>
#include <string>

#include "core/result.h"
#include "probe/probe_caches.h"

namespace vm::probe {

Result<std::string> probe_media(const std::string& path);
Result<std::string> audio_track_names(AudioNameCache& cache, const std::string& path);

// probe_media_ffprobe in its two steps. The look-up reads the file's stamp
// and answers from a current cache entry; only a miss goes on to the probe,
// which runs ffprobe (its caller holds a permit of the throttle) and stores a
// success under the stamp the look-up read.
struct MediaProbeLookup {
  std::optional<FileStamp> stamp;
  std::optional<std::string> answer;  // the reply of a hit
};
MediaProbeLookup look_up_media_probe(MediaProbeCache& cache, const std::string& path);
Result<std::string> probe_and_cache(MediaProbeCache& cache, const std::string& path,
                                    const std::optional<FileStamp>& stamp);

// Both steps on the calling thread, for a caller that holds a permit.
Result<std::string> probe_media_ffprobe(MediaProbeCache& cache, const std::string& path);

}  // namespace vm::probe
