// The blocking bodies of the three probe commands. Each runs on a blocking-pool
// thread and gives the reply's JSON text or the error text.
#pragma once

#include <string>

#include "core/result.h"
#include "probe/probe_caches.h"

namespace vm::probe {

Result<std::string> probe_media(const std::string& path);
Result<std::string> probe_media_ffprobe(MediaProbeCache& cache, const std::string& path);
Result<std::string> audio_track_names(AudioNameCache& cache, const std::string& path);

}  // namespace vm::probe
