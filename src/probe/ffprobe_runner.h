// Running ffprobe and judging its run: a start failure, a non-zero exit (its
// error output is the text), or standard output that must be one JSON text.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "probe/probe_result.h"

namespace vm::probe {

// The path in a form ffprobe can only read as a local file: a relative path
// (which could start with "-" or look like "http:…") gets a "./" prefix.
std::string ffprobe_path_argument(const std::string& path);

// Refuses a path that names a FIFO, device, socket or folder, before ffprobe
// would open it (a FIFO would block it for ever).
Result<void> check_ffprobe_input(const std::string& path);

// How long one ffprobe run may take. A clip's header is read in well under a
// second; a file that names others it reads itself (an "ffconcat" list or an
// HLS playlist named like a clip) can name a pipe and wait for a writer for
// ever, keeping one of the few ffprobe places.
inline constexpr std::chrono::seconds kFfprobeTimeLimit{60};

// Runs ffprobe with `args` and gives its parsed report or the error text; a
// run still going at `time_limit` is ended and fails with "ffprobe did not
// finish within <n> s".
Result<nlohmann::json> run_ffprobe_json(const std::vector<std::string>& args,
                                        std::chrono::milliseconds time_limit = kFfprobeTimeLimit);

// The video probe: duration, frame size and bitrate through ffprobe. The
// caller holds a permit of the throttle (ffprobe_permits()).
Result<ProbeResult> run_ffprobe_probe(const std::string& path);

// The audio streams and their names; takes no permit.
Result<std::vector<AudioTrack>> run_ffprobe_audio_tracks(const std::string& path);

}  // namespace vm::probe
