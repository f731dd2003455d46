#include "shell/media/mp4_index.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>

namespace vm::shell::media {

namespace {

std::uint64_t big_endian(std::span<const std::uint8_t> bytes) {
  std::uint64_t value = 0;
  for (const std::uint8_t byte : bytes) value = value << 8 | byte;
  return value;
}

void put_big_endian(std::span<std::uint8_t> bytes, std::uint64_t value) {
  for (auto it = bytes.rbegin(); it != bytes.rend(); ++it, value >>= 8) *it = static_cast<std::uint8_t>(value);
}

struct Box {
  std::array<char, 4> type{};
  std::uint64_t length = 0;  // the whole box
  std::uint64_t header = 0;  // its header's bytes

  bool is(std::string_view name) const { return std::string_view(type.data(), type.size()) == name; }
};

// The box whose header starts `bytes` (8 bytes, or 16 when it has them), in
// `room` bytes from there; nothing when it doesn't add up.
std::optional<Box> box_at(std::span<const std::uint8_t> bytes, std::uint64_t room) {
  if (bytes.size() < 8) return std::nullopt;
  Box box;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::uint8_t c = bytes[4 + i];
    if (c < 0x20 || c > 0x7e) return std::nullopt;
    box.type[i] = static_cast<char>(c);
  }
  box.length = big_endian(bytes.subspan(0, 4));
  box.header = 8;
  if (box.length == 1) {  // a 64-bit size follows the type
    if (bytes.size() < 16) return std::nullopt;
    box.length = big_endian(bytes.subspan(8, 8));
    box.header = 16;
  } else if (box.length == 0) {  // the box runs to the end of what holds it
    box.length = room;
  }
  if (box.length < box.header || box.length > room) return std::nullopt;
  return box;
}

// Calls `visit(offset, box)` for the file's top-level boxes in order until it
// answers false. False when a box doesn't add up before that, or the file has
// more boxes than a real one (a handful: "ftyp", "free", "mdat", "moov", ...).
template <class Visit>
bool walk_top_level(std::uint64_t size, const ReadAt& read, Visit visit) {
  constexpr int kMostBoxes = 64;
  std::uint64_t offset = 0;
  for (int count = 0; offset < size; ++count) {
    if (count == kMostBoxes) return false;
    std::array<std::uint8_t, 16> header{};
    const std::size_t got = read(offset, header);
    const auto box = box_at(std::span<const std::uint8_t>(header.data(), std::min(got, header.size())), size - offset);
    if (!box) return false;
    if (!visit(offset, *box)) return true;
    offset += box->length;
  }
  return true;
}

std::size_t read_fully(const ReadAt& read, std::uint64_t offset, std::span<std::uint8_t> into) {
  std::size_t done = 0;
  while (done < into.size()) {
    const std::size_t got = read(offset + done, into.subspan(done));
    if (got == 0) break;
    done += got;
  }
  return done;
}

// The boxes from the index down to a track's sample table, one a level.
constexpr std::array<std::string_view, 4> kSampleTablePath = {"trak", "mdia", "minf", "stbl"};

// Moves the chunk offsets found under `payload` by `move`: the inside of the
// "moov" box at `depth` 0, of a box on `kSampleTablePath` below it. Only that
// path is followed, so a file of boxes nested inside each other goes no
// deeper. False for anything an offset change could break, or offsets that
// don't fit.
template <class Move>
bool move_chunk_offsets(std::span<std::uint8_t> payload, std::size_t depth, const Move& move) {
  std::uint64_t at = 0;
  while (at + 8 <= payload.size()) {
    const std::span<std::uint8_t> rest = payload.subspan(at);
    const auto box = box_at(rest, rest.size());
    if (!box) return false;
    const std::span<std::uint8_t> inside = rest.subspan(box->header, box->length - box->header);
    const bool in_index = depth == 0, in_sample_table = depth == kSampleTablePath.size();
    // Fragments, a compressed index, and sample data placed by offsets of their own.
    if ((in_index && (box->is("mvex") || box->is("cmov"))) || (in_sample_table && box->is("saio"))) return false;
    if (depth < kSampleTablePath.size() && box->is(kSampleTablePath[depth])) {
      if (!move_chunk_offsets(inside, depth + 1, move)) return false;
    } else if (in_sample_table && (box->is("stco") || box->is("co64"))) {
      const std::size_t width = box->is("stco") ? 4 : 8;
      if (inside.size() < 8) return false;
      const std::uint64_t count = big_endian(inside.subspan(4, 4));
      if (count > (inside.size() - 8) / width) return false;
      for (std::uint64_t i = 0; i < count; ++i) {
        const std::span<std::uint8_t> entry = inside.subspan(8 + i * width, width);
        const std::uint64_t moved = move(big_endian(entry));
        if (width == 4 && moved > std::numeric_limits<std::uint32_t>::max()) return false;
        put_big_endian(entry, moved);
      }
    }
    at += box->length;
  }
  return true;  // fewer than 8 bytes left: padding some writers leave at the end
}

}  // namespace

bool index_after_media(std::uint64_t size, const ReadAt& read) {
  bool after = false;
  walk_top_level(size, read, [&](std::uint64_t, const Box& box) {
    after = box.is("mdat");
    return !box.is("mdat") && !box.is("moov");
  });
  return after;
}

std::optional<IndexFirstClip> IndexFirstClip::of(std::uint64_t size, const ReadAt& read) {
  // A clip's index is a few hundred kilobytes; one of hours may be larger,
  // and is left where it is rather than held in memory for every read.
  constexpr std::uint64_t kLargestIndex = 4 * 1024 * 1024;
  std::optional<std::uint64_t> media_at;
  std::optional<std::uint64_t> index_at;
  std::uint64_t index_length = 0;
  bool second_index = false;
  const bool whole = walk_top_level(size, read, [&](std::uint64_t offset, const Box& box) {
    if (box.is("mdat") && !media_at) media_at = offset;
    if (box.is("moov")) {
      second_index = index_at.has_value();
      index_at = offset;
      index_length = box.length;
    }
    return !second_index;
  });
  if (!whole || second_index || !media_at || !index_at || *index_at < *media_at || index_length > kLargestIndex)
    return std::nullopt;

  std::string index(index_length, '\0');
  const std::span<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(index.data()), index.size());
  if (read_fully(read, *index_at, bytes) != index.size()) return std::nullopt;
  const auto moov = box_at(bytes, bytes.size());
  // An index whose size says "to the end" would take in the media moved after it.
  if (!moov || !moov->is("moov") || big_endian(bytes.first(4)) == 0) return std::nullopt;
  // Everything from the first media box up to the index moves up by the index's length.
  const std::uint64_t from = *media_at, to = *index_at;
  const auto move = [&](std::uint64_t offset) {
    return offset >= from && offset < to ? offset + index_length : offset;
  };
  if (!move_chunk_offsets(bytes.subspan(moov->header), 0, move)) return std::nullopt;
  return IndexFirstClip(size, from, to, std::move(index));
}

std::size_t IndexFirstClip::read(std::uint64_t offset, std::span<std::uint8_t> into, const ReadAt& file) const {
  const std::uint64_t index_length = index_.size();
  const std::uint64_t index_end = media_at_ + index_length;  // where the moved media start
  const std::uint64_t moved_end = index_at_ + index_length;  // where the file's own order resumes
  std::size_t done = 0;
  while (done < into.size() && offset < size_) {
    const std::span<std::uint8_t> rest = into.subspan(done);
    const auto part = [&](std::uint64_t end) {
      return static_cast<std::size_t>(std::min<std::uint64_t>(rest.size(), end - offset));
    };
    std::size_t want = 0;
    std::size_t got = 0;
    if (offset < media_at_) {
      want = part(media_at_);
      got = file(offset, rest.first(want));
    } else if (offset < index_end) {
      want = part(index_end);
      std::memcpy(rest.data(), index_.data() + (offset - media_at_), want);
      got = want;
    } else if (offset < moved_end) {
      want = part(moved_end);
      got = file(offset - index_length, rest.first(want));
    } else {
      want = part(size_);
      got = file(offset, rest.first(want));
    }
    done += got;
    offset += got;
    if (got < want) break;
  }
  return done;
}

}  // namespace vm::shell::media
