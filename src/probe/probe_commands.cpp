#include "probe/probe_commands.h"

namespace vm::probe {

// Placeholders until the media readers and the ffprobe runner are in.
Result<std::string> probe_media(const std::string&) { return fail("probe_media is not available in this build"); }

Result<std::string> probe_media_ffprobe(MediaProbeCache&, const std::string&) {
  return fail("probe_media_ffprobe is not available in this build");
}

Result<std::string> audio_track_names(AudioNameCache&, const std::string&) {
  return fail("audio_track_names is not available in this build");
}

}  // namespace vm::probe
