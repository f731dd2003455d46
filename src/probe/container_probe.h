// probe_container_file: reads one media file in-process, choosing the reader
// by the lower-cased extension of the path.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"
#include "probe/byte_source.h"
#include "probe/probe_result.h"

namespace vm::probe {

// The text after the last "." of the path's last component, lower-cased
// (full Unicode mapping); empty for "clip", ".mp4", ".." and "clip.".
std::string media_extension(std::string_view path);

// Duration, frame size and bitrate, or the reader's error text.
// `bytes_read`, when given, receives the bytes read from the file.
Result<ProbeResult> probe_container_file(const std::string& path, std::uint64_t* bytes_read = nullptr);

// The readers' results as the probe answers them, over any byte source (the
// fuzzers and tests use memory).
Result<ProbeResult> probe_mp4_source(ByteSource& source);
Result<ProbeResult> probe_matroska_source(ByteSource& source);

}  // namespace vm::probe
