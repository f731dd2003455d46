#include "probe/mp4_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/os_error.h"
#include "core/utf8.h"

namespace vm::probe {

namespace {

constexpr std::uint32_t fourcc(const char (&s)[5]) {
  return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
         (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

constexpr std::uint32_t kFtyp = fourcc("ftyp");
constexpr std::uint32_t kMoov = fourcc("moov");
constexpr std::uint32_t kMvhd = fourcc("mvhd");
constexpr std::uint32_t kTrak = fourcc("trak");
constexpr std::uint32_t kTkhd = fourcc("tkhd");
constexpr std::uint32_t kMdia = fourcc("mdia");
constexpr std::uint32_t kHdlr = fourcc("hdlr");
constexpr std::uint32_t kMinf = fourcc("minf");
constexpr std::uint32_t kStbl = fourcc("stbl");
constexpr std::uint32_t kStsd = fourcc("stsd");
constexpr std::uint32_t kStts = fourcc("stts");
constexpr std::uint32_t kCtts = fourcc("ctts");
constexpr std::uint32_t kStss = fourcc("stss");
constexpr std::uint32_t kStsc = fourcc("stsc");
constexpr std::uint32_t kStsz = fourcc("stsz");
constexpr std::uint32_t kStco = fourcc("stco");
constexpr std::uint32_t kCo64 = fourcc("co64");
constexpr std::uint32_t kEdts = fourcc("edts");
constexpr std::uint32_t kElst = fourcc("elst");
constexpr std::uint32_t kMoof = fourcc("moof");
constexpr std::uint32_t kTraf = fourcc("traf");
constexpr std::uint32_t kTfhd = fourcc("tfhd");
constexpr std::uint32_t kTrun = fourcc("trun");
constexpr std::uint32_t kAvc1 = fourcc("avc1");
constexpr std::uint32_t kVide = fourcc("vide");

// More children than this in one box is no real file; it ends the read
// instead of spinning through millions of tiny boxes.
constexpr unsigned kMaxChildren = 1u << 16;
// Top-level boxes: a fragmented file has two per fragment.
constexpr unsigned kMaxTopLevelBoxes = 1u << 20;

std::string type_text(std::uint32_t type) {
  std::array<char, 4> bytes{char(type >> 24), char(type >> 16), char(type >> 8), char(type)};
  return utf8_lossy(std::string_view(bytes.data(), bytes.size()));
}

std::string read_failure_text(const ReadStatus& status) {
  if (status.kind == ReadStatus::kOsError) return os_error_text(status.error_number);
  return "failed to fill whole buffer";
}

struct Box {
  std::uint32_t type = 0;
  std::uint64_t start = 0;    // offset of the header
  std::uint64_t payload = 0;  // offset of the content
  std::uint64_t end = 0;      // offset just past the box
};

class Mp4Walker {
 public:
  explicit Mp4Walker(ByteSource& source) : source_(source) {}

  Result<Mp4Movie> read() {
    const std::uint64_t length = source_.size();
    bool have_ftyp = false;
    bool have_moov = false;
    Mp4Movie movie;
    // Every top-level box is walked to the end of the file, so that a file cut
    // short is noticed wherever the cut lies; the media data is skipped by its
    // size, never read.
    std::uint64_t offset = 0;
    for (unsigned count = 0; offset < length; ++count) {
      if (count >= kMaxTopLevelBoxes) return fail("file holds too many boxes");
      // Read ahead no further than the header, and for a box that is read,
      // no further than its end and the header after it.
      source_.set_read_ahead_end(offset + 16);
      auto box = read_header(offset, length, 0);
      if (!box) return Err{std::move(box).error()};
      const Box& b = box.value();
      source_.set_read_ahead_end(b.end + 16);
      if (b.type == kFtyp) {
        have_ftyp = true;
      } else if (b.type == kMoov && !have_moov) {
        if (auto r = read_moov(b, movie); !r) return Err{std::move(r).error()};
        have_moov = true;
      } else if (b.type == kMoof) {
        if (auto r = read_moof(b); !r) return Err{std::move(r).error()};
      }
      offset = b.end;
    }
    if (!have_ftyp) return fail("ftyp not found");
    if (!have_moov) return fail("moov not found");
    for (std::uint32_t id : track_ids_) {
      if (id == 0) return fail("illegal track id 0");
    }
    for (std::uint32_t id : fragment_track_ids_) {
      if (std::find(track_ids_.begin(), track_ids_.end(), id) == track_ids_.end()) {
        return fail("trak[" + std::to_string(id) + "] not found");
      }
    }
    return movie;
  }

 private:
  // The header of the box at `offset`; `parent_end` bounds it, `parent` is the
  // enclosing box's type (0 at the top level, bounded by the file length).
  Result<Box> read_header(std::uint64_t offset, std::uint64_t parent_end, std::uint32_t parent) {
    std::array<std::uint8_t, 16> head{};
    if (auto s = source_.read_at(offset, std::span(head.data(), 8)); !s.ok()) return fail(read_failure_text(s));
    Box box;
    box.start = offset;
    box.type = be32(head.data() + 4);
    std::uint64_t size = be32(head.data());
    std::uint64_t header = 8;
    if (size == 1) {
      if (auto s = source_.read_at(offset + 8, std::span(head.data() + 8, 8)); !s.ok()) {
        return fail(read_failure_text(s));
      }
      size = be64(head.data() + 8);
      header = 16;
      if (size < 16) return fail("64-bit box size too small");
    } else if (size == 0) {
      size = parent_end - offset;  // the box runs to the end of its parent
      if (size < 8) return fail(larger_text(parent));
    } else if (size < 8) {
      return fail(type_text(box.type) + " box size too small");
    }
    // A box must end inside its parent, a top-level one inside the file (a
    // file cut short fails here).
    if (!checked_add(offset, size, box.end) || box.end > parent_end) return fail(larger_text(parent));
    box.payload = offset + header;
    return box;
  }

  static std::string larger_text(std::uint32_t parent) {
    if (parent == 0) return "file contains a box with a larger size than it";
    return type_text(parent) + " box contains a box with a larger size than it";
  }

  // Reads `n` bytes of a box's content at `at`, which must lie inside it.
  Result<void> read_content(const Box& box, std::uint64_t at, std::span<std::uint8_t> out) {
    std::uint64_t end = 0;
    if (!checked_add(at, out.size(), end) || end > box.end) return fail(type_text(box.type) + " box is too small");
    if (auto s = source_.read_at(at, out); !s.ok()) return fail(read_failure_text(s));
    return {};
  }

  // Calls `visit(child)` for each child of `box` from `first`, in order.
  template <class Visit>
  Result<void> for_each_child(const Box& box, std::uint64_t first, Visit visit) {
    std::uint64_t offset = first;
    unsigned count = 0;
    while (offset < box.end) {
      if (++count > kMaxChildren) return fail(type_text(box.type) + " box holds too many boxes");
      if (box.end - offset < 8) break;  // padding some writers leave at the end
      auto child = read_header(offset, box.end, box.type);
      if (!child) return Err{std::move(child).error()};
      if (auto r = visit(child.value()); !r) return r;
      offset = child.value().end;
    }
    return {};
  }

  Result<void> read_moov(const Box& moov, Mp4Movie& movie) {
    bool have_mvhd = false;
    auto r = for_each_child(moov, moov.payload, [&](const Box& child) -> Result<void> {
      if (child.type == kMvhd) {
        have_mvhd = true;
        return read_mvhd(child, movie);
      }
      if (child.type == kTrak) return read_trak(child, movie);
      return {};
    });
    if (!r) return r;
    if (!have_mvhd) return fail("mvhd not found");
    return {};
  }

  Result<void> read_mvhd(const Box& box, Mp4Movie& movie) {
    std::array<std::uint8_t, 32> data{};
    if (auto r = read_content(box, box.payload, std::span(data.data(), 4)); !r) return r;
    if (data[0] == 1) {
      if (auto r = read_content(box, box.payload + 4, std::span(data.data() + 4, 28)); !r) return r;
      movie.timescale = be32(data.data() + 20);
      movie.duration = be64(data.data() + 24);
    } else {
      if (auto r = read_content(box, box.payload + 4, std::span(data.data() + 4, 16)); !r) return r;
      movie.timescale = be32(data.data() + 12);
      movie.duration = be32(data.data() + 16);
    }
    return {};
  }

  struct Track {
    bool have_tkhd = false;
    std::uint32_t id = 0;
    std::uint32_t header_width = 0;  // 16.16 fixed point
    std::uint32_t header_height = 0;
    std::uint32_t handler = 0;
    std::optional<Mp4FrameSize> avc1;
  };

  Result<void> read_trak(const Box& trak, Mp4Movie& movie) {
    Track track;
    auto r = for_each_child(trak, trak.payload, [&](const Box& child) -> Result<void> {
      if (child.type == kTkhd) return read_tkhd(child, track);
      if (child.type == kMdia) return read_mdia(child, track);
      if (child.type == kEdts) {
        return for_each_child(child, child.payload, [&](const Box& elst) -> Result<void> {
          if (elst.type != kElst) return {};
          // An edit is two times and a rate: 12 bytes, 20 in version 1.
          return check_entry_count(elst, 12, 20);
        });
      }
      return {};
    });
    if (!r) return r;
    if (!track.have_tkhd) return fail("tkhd not found");
    track_ids_.push_back(track.id);  // an id of 0 fails once the whole file is walked
    ++movie.track_count;
    if (track.handler == kVide && !movie.frame) {
      if (track.avc1) {
        movie.frame = track.avc1;
      } else {
        movie.frame = Mp4FrameSize{track.header_width >> 16, track.header_height >> 16};
      }
    }
    return {};
  }

  Result<void> read_tkhd(const Box& box, Track& track) {
    std::array<std::uint8_t, 96> data{};
    if (auto r = read_content(box, box.payload, std::span(data.data(), 4)); !r) return r;
    const bool v1 = data[0] == 1;
    const std::size_t total = v1 ? 96 : 84;
    if (auto r = read_content(box, box.payload + 4, std::span(data.data() + 4, total - 4)); !r) return r;
    track.have_tkhd = true;
    track.id = be32(data.data() + (v1 ? 20 : 12));
    track.header_width = be32(data.data() + (v1 ? 88 : 76));
    track.header_height = be32(data.data() + (v1 ? 92 : 80));
    return {};
  }

  Result<void> read_mdia(const Box& mdia, Track& track) {
    return for_each_child(mdia, mdia.payload, [&](const Box& child) -> Result<void> {
      if (child.type == kHdlr) {
        std::array<std::uint8_t, 12> data{};
        if (auto r = read_content(child, child.payload, data); !r) return r;
        track.handler = be32(data.data() + 8);
        return {};
      }
      if (child.type == kMinf) {
        return for_each_child(child, child.payload, [&](const Box& stbl) -> Result<void> {
          if (stbl.type != kStbl) return {};
          return read_stbl(stbl, track);
        });
      }
      return {};
    });
  }

  // The sample table: the first sample entry, and every table's entry count
  // checked against the room its box has (the entries themselves are not read).
  Result<void> read_stbl(const Box& stbl, Track& track) {
    return for_each_child(stbl, stbl.payload, [&](const Box& child) -> Result<void> {
      switch (child.type) {
        case kStsd:
          return read_stsd(child, track);
        case kStts:  // sample count, delta
        case kCtts:  // sample count, offset
        case kCo64:  // chunk offset
          return check_entry_count(child, 8);
        case kStss:  // sample number
        case kStco:  // chunk offset
          return check_entry_count(child, 4);
        case kStsc:  // first chunk, samples per chunk, description index
          return check_entry_count(child, 12);
        case kStsz:
          return check_stsz(child);
        default:
          return {};
      }
    });
  }

  // A full box whose version and flags are followed by an entry count: fails
  // when the count asks for more entries than the rest of the box holds.
  // Entries take `entry_size` bytes, `version1_entry_size` in version 1.
  Result<void> check_entry_count(const Box& box, std::uint64_t entry_size, std::uint64_t version1_entry_size = 0) {
    std::array<std::uint8_t, 8> head{};
    if (auto r = read_content(box, box.payload, head); !r) return r;
    const std::uint64_t count = be32(head.data() + 4);
    const std::uint64_t room = box.end - (box.payload + head.size());
    const std::uint64_t size = head[0] == 1 && version1_entry_size != 0 ? version1_entry_size : entry_size;
    if (count > room / size) {
      return fail(type_text(box.type) + " entry_count indicates more entries than could fit in the box");
    }
    return {};
  }

  // Sample sizes: a table of 4-byte sizes unless one size serves every sample.
  Result<void> check_stsz(const Box& box) {
    std::array<std::uint8_t, 12> head{};
    if (auto r = read_content(box, box.payload, head); !r) return r;
    const std::uint64_t uniform_size = be32(head.data() + 4);
    const std::uint64_t count = be32(head.data() + 8);
    const std::uint64_t room = box.end - (box.payload + head.size());
    if (uniform_size == 0 && count > room / 4) {
      return fail("stsz sample_count indicates more values than could fit in the box");
    }
    return {};
  }

  // A movie fragment: the track of each track fragment must exist (checked
  // once the whole file is walked), and each run's sample count must fit.
  Result<void> read_moof(const Box& moof) {
    return for_each_child(moof, moof.payload, [&](const Box& traf) -> Result<void> {
      if (traf.type != kTraf) return {};
      bool have_tfhd = false;
      auto r = for_each_child(traf, traf.payload, [&](const Box& child) -> Result<void> {
        if (child.type == kTfhd) {
          std::array<std::uint8_t, 8> data{};  // version and flags, track id
          if (auto read = read_content(child, child.payload, data); !read) return read;
          have_tfhd = true;
          if (fragment_track_ids_.size() >= kMaxChildren) return fail("file holds too many fragment tracks");
          fragment_track_ids_.insert(be32(data.data() + 4));
          return {};
        }
        if (child.type == kTrun) return check_trun(child);
        return {};
      });
      if (!r) return r;
      if (!have_tfhd) return fail("tfhd not found");
      return {};
    });
  }

  Result<void> check_trun(const Box& box) {
    std::array<std::uint8_t, 8> head{};  // version and flags, sample count
    if (auto r = read_content(box, box.payload, head); !r) return r;
    const std::uint32_t flags = (std::uint32_t{head[1]} << 16) | (std::uint32_t{head[2]} << 8) | head[3];
    const std::uint64_t count = be32(head.data() + 4);
    // A data offset and the first sample's flags come before the samples.
    const std::uint64_t fields = head.size() + ((flags & 0x1) ? 4 : 0) + ((flags & 0x4) ? 4 : 0);
    // Per sample: duration, size, flags and composition offset, each when flagged.
    const std::uint64_t per_sample = 4 * static_cast<std::uint64_t>(std::popcount(flags & 0xF00));
    const std::uint64_t room = box.end - box.payload;
    if (fields > room) return fail("trun box is too small");
    if (count * per_sample > room - fields) {
      return fail("trun sample_count indicates more values than could fit in the box");
    }
    return {};
  }

  Result<void> read_stsd(const Box& box, Track& track) {
    std::array<std::uint8_t, 8> head{};
    if (auto r = read_content(box, box.payload, head); !r) return r;
    const std::uint64_t count = be32(head.data() + 4);
    const std::uint64_t room = box.end - (box.payload + 8);
    if (count > room / 8) return fail("stsd entry_count indicates more entries than could fit in the box");
    if (count == 0) return {};
    const std::uint64_t first = box.payload + 8;
    auto entry = read_header(first, box.end, box.type);
    if (!entry) return Err{std::move(entry).error()};
    if (entry.value().type != kAvc1) return {};
    std::array<std::uint8_t, 4> size{};
    if (auto r = read_content(entry.value(), first + 32, size); !r) return r;
    track.avc1 = Mp4FrameSize{be16(size.data()), be16(size.data() + 2)};
    return {};
  }

  ByteSource& source_;
  std::vector<std::uint32_t> track_ids_;        // of the movie box's tracks, in file order
  std::set<std::uint32_t> fragment_track_ids_;  // named by the movie fragments
};

}  // namespace

Result<Mp4Movie> read_mp4_movie(ByteSource& source) { return Mp4Walker(source).read(); }

}  // namespace vm::probe
