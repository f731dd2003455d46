// MP4/QuickTime box reader: walks the top-level boxes to the end of the file,
// skips the media data by its size and reads only what the probe needs from
// the movie box (movie header, each track's header, handler and first sample
// entry) and the movie fragments (their track ids). The sample tables' entry
// counts are checked against their boxes; the entries are never read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/result.h"
#include "probe/byte_source.h"

namespace vm::probe {

struct Mp4FrameSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct Mp4Movie {
  std::uint32_t timescale = 0;  // movie header: units per second
  std::uint64_t duration = 0;   // movie header: length in those units
  // Of the first video track in file order: its "avc1" sample entry's size,
  // else the integer part of its track header's size. Absent without one.
  std::optional<Mp4FrameSize> frame;
  std::uint32_t track_count = 0;
};

// Reads the movie of an MP4/QuickTime file. Fails with the reader's text on a
// missing "ftyp" or "moov", on malformed boxes, on a file cut short (a box that
// runs past its end), on a fragment of a track the movie lacks and on read
// errors.
Result<Mp4Movie> read_mp4_movie(ByteSource& source);

}  // namespace vm::probe
