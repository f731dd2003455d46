// Matroska/WebM reader: finds the first Segment, then its Info and Tracks by
// going through the Segment's children in order and through the positions its
// SeekHead lists. Clusters and Cues are passed over by their sizes; media data
// is never read. Without a SeekHead that lists both, the pass goes on to the
// Segment's end and the last Info and Tracks count.
#pragma once

#include <cstdint>
#include <optional>

#include "core/result.h"
#include "probe/byte_source.h"

namespace vm::probe {

struct MatroskaPixelSize {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
};

struct MatroskaInfo {
  std::optional<std::uint64_t> duration_ns;  // absent without Info or Duration
  std::optional<MatroskaPixelSize> video;    // the first video track's size
};

Result<MatroskaInfo> read_matroska(ByteSource& source);

}  // namespace vm::probe
