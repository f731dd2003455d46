// Where an MP4 file keeps its index, read from the headers of its boxes, and
// the same clip with its index moved before its media data. No sockets or
// files here: the caller reads the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>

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

// An MP4 whose index follows its media data, read as if its index came
// first: the file's boxes up to its first media box, then the index, then the
// rest of the file without the index. The index's chunk offsets ("stco",
// "co64") into the moved part are moved with it, so the clip is the same clip
// of the same size. A demuxer then has the index from the first bytes and
// jumps to the frames it needs instead of reading the whole file first.
class IndexFirstClip {
 public:
  // Nothing for a file whose index comes first, that is not an MP4, whose
  // boxes don't add up, whose index is larger than 4 MiB (a clip of hours),
  // or that an offset change could break (fragments, a compressed index,
  // sample data placed by offsets other than the chunks').
  static std::optional<IndexFirstClip> of(std::uint64_t size, const ReadAt& read);

  // Copies up to `into.size()` bytes of the clip as laid out here, from
  // `offset`, reading the file through `file`; answers how many it copied.
  std::size_t read(std::uint64_t offset, std::span<std::uint8_t> into, const ReadAt& file) const;

  std::uint64_t size() const { return size_; }

 private:
  IndexFirstClip(std::uint64_t size, std::uint64_t media_at, std::uint64_t index_at, std::string index)
      : size_(size), media_at_(media_at), index_at_(index_at), index_(std::move(index)) {}

  std::uint64_t size_ = 0;
  std::uint64_t media_at_ = 0;  // the first media box, where the index goes
  std::uint64_t index_at_ = 0;  // where the index is in the file
  std::string index_;           // the index, its chunk offsets moved
};

}  // namespace vm::shell::media
