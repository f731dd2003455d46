// Where an MP4 file keeps its index, read from the headers of its top-level
// boxes alone. No sockets or files here: the caller reads the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace vm::shell::media {

// Copies up to `into.size()` bytes of the file from `offset` into `into` and
// returns how many it copied (fewer at the file's end or on a failed read).
using ReadAt = std::function<std::size_t(std::uint64_t offset, std::span<std::uint8_t> into)>;

// Whether a file of `size` bytes is an ISO media file (MP4, MOV, M4A, ...)
// whose media data ("mdat") comes before its index ("moov"), as ffmpeg and
// many cameras write them. GStreamer's MP4 demuxer reads such a file of up to
// 4 MiB from its start through to the index, and asks for nothing else until
// it has it. False for an index first, for any other kind of file, and for
// boxes that don't add up.
bool index_after_media(std::uint64_t size, const ReadAt& read);

}  // namespace vm::shell::media
