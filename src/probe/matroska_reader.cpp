#include "probe/matroska_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/os_error.h"
#include "core/utf8.h"
#include "probe/probe_result.h"

namespace vm::probe {

namespace {

constexpr std::uint32_t kSegment = 0x18538067;
constexpr std::uint32_t kSeekHead = 0x114D9B74;
constexpr std::uint32_t kSeek = 0x4DBB;
constexpr std::uint32_t kSeekId = 0x53AB;
constexpr std::uint32_t kSeekPosition = 0x53AC;
constexpr std::uint32_t kInfo = 0x1549A966;
constexpr std::uint32_t kTimestampScale = 0x2AD7B1;
constexpr std::uint32_t kDuration = 0x4489;
constexpr std::uint32_t kTracks = 0x1654AE6B;
constexpr std::uint32_t kTrackEntry = 0xAE;
constexpr std::uint32_t kVideo = 0xE0;
constexpr std::uint32_t kAudio = 0xE1;
constexpr std::uint32_t kPixelWidth = 0xB0;
constexpr std::uint32_t kPixelHeight = 0xBA;
constexpr std::uint32_t kCluster = 0x1F43B675;

// Elements before the Segment (the EBML header, Void) are few in any real
// file; more than this ends the search.
constexpr unsigned kMaxElementsBeforeSegment = 4096;
// Children of the Segment (and of its clusters of unknown size) gone through
// before the file is given up on.
constexpr unsigned kMaxSegmentChildren = 1u << 16;
// SeekHeads followed through other SeekHeads, and positions they may list.
constexpr unsigned kMaxSeekHeads = 8;
constexpr std::size_t kMaxSeekTargets = 64;
// The longest element header: a 4-byte id and an 8-byte size.
constexpr std::uint64_t kMaxHeader = 12;

enum class Kind { kUnsigned, kSigned, kFloat, kDate, kString, kBinary, kMaster };

// Value types of the elements inside Info and Tracks whose form is checked.
Kind kind_of(std::uint32_t id) {
  switch (id) {
    case kTimestampScale:
    case 0xD7:      // TrackNumber
    case 0x73C5:    // TrackUID
    case 0x83:      // TrackType
    case 0xB9:      // FlagEnabled
    case 0x88:      // FlagDefault
    case 0x55AA:    // FlagForced
    case 0x9C:      // FlagLacing
    case 0x23E383:  // DefaultDuration
    case 0x56AA:    // CodecDelay
    case 0x56BB:    // SeekPreRoll
    case kPixelWidth:
    case kPixelHeight:
    case 0x54B0:  // DisplayWidth
    case 0x54BA:  // DisplayHeight
    case 0x54B2:  // DisplayUnit
    case 0x9A:    // FlagInterlaced
    case 0x9F:    // Channels
    case 0x6264:  // BitDepth
    case kSeekPosition:
      return Kind::kUnsigned;
    case kDuration:
    case 0xB5:    // SamplingFrequency
    case 0x78B5:  // OutputSamplingFrequency
      return Kind::kFloat;
    case 0x4461:  // DateUTC
      return Kind::kDate;
    case 0x7BA9:    // Title
    case 0x4D80:    // MuxingApp
    case 0x5741:    // WritingApp
    case 0x536E:    // Name
    case 0x22B59C:  // Language
    case 0x22B59D:  // LanguageBCP47
    case 0x86:      // CodecID
    case 0x258688:  // CodecName
      return Kind::kString;
    default:
      return Kind::kBinary;
  }
}

struct Element {
  std::uint32_t id = 0;
  std::uint64_t start = 0;
  std::uint64_t data = 0;
  bool unknown_size = false;
  std::uint64_t size = 0;
  std::uint64_t end = 0;  // data + size (the file's end for an unknown size)
};

class MatroskaWalker {
 public:
  explicit MatroskaWalker(ByteSource& source) : source_(source) {}

  Result<MatroskaInfo> read() {
    auto segment = find_segment();
    if (!segment) return Err{std::move(segment).error()};
    const Element& seg = segment.value();
    segment_data_ = seg.data;
    segment_end_ = seg.end < source_.size() ? seg.end : source_.size();
    if (auto r = scan_segment(); !r) return Err{std::move(r).error()};
    // What the in-order pass did not meet may lie where the SeekHead says.
    if (auto r = follow_seek_heads(); !r) return Err{std::move(r).error()};

    MatroskaInfo info;
    if (have_duration_) {
      info.duration_ns = saturating_u64(duration_ * static_cast<double>(timestamp_scale_));
    }
    info.video = first_video_;
    return info;
  }

 private:
  static std::string read_failure_text(const ReadStatus& status) {
    if (status.kind == ReadStatus::kOsError) return os_error_text(status.error_number);
    return "unexpected end of file";
  }

  Result<Element> read_header(std::uint64_t offset) {
    std::array<std::uint8_t, 8> bytes{};
    if (auto s = source_.read_at(offset, std::span(bytes.data(), 1)); !s.ok()) return fail(read_failure_text(s));
    const int id_length = std::countl_zero(bytes[0]) + 1;
    if (id_length > 4) return fail("invalid element id");
    if (id_length > 1) {
      if (auto s = source_.read_at(offset + 1, std::span(bytes.data() + 1, id_length - 1)); !s.ok()) {
        return fail(read_failure_text(s));
      }
    }
    Element e;
    e.start = offset;
    for (int i = 0; i < id_length; ++i) e.id = (e.id << 8) | bytes[i];
    const std::uint64_t size_at = offset + id_length;
    if (auto s = source_.read_at(size_at, std::span(bytes.data(), 1)); !s.ok()) return fail(read_failure_text(s));
    const int size_length = std::countl_zero(bytes[0]) + 1;
    if (size_length > 8) return fail("invalid element size");
    if (size_length > 1) {
      if (auto s = source_.read_at(size_at + 1, std::span(bytes.data() + 1, size_length - 1)); !s.ok()) {
        return fail(read_failure_text(s));
      }
    }
    std::uint64_t value = bytes[0] & (0xFFu >> size_length);
    bool all_ones = value == (0xFFu >> size_length);
    for (int i = 1; i < size_length; ++i) {
      value = (value << 8) | bytes[i];
      all_ones = all_ones && bytes[i] == 0xFF;
    }
    e.data = size_at + size_length;
    if (all_ones) {
      e.unknown_size = true;
      e.end = source_.size() > e.data ? source_.size() : e.data;
      return e;
    }
    e.size = value;
    if (!checked_add(e.data, value, e.end)) return fail("element size out of range");
    return e;
  }

  // The next child of a parent that ends at `parent_end`.
  Result<Element> read_child(std::uint64_t offset, std::uint64_t parent_end) {
    auto e = read_header(offset);
    if (!e) return e;
    if (e.value().unknown_size) return fail("element of unknown size inside a known-size element");
    if (e.value().end > parent_end) return fail("element runs past the end of its parent");
    return e;
  }

  Result<Element> find_segment() {
    std::uint64_t offset = 0;
    for (unsigned n = 0; n < kMaxElementsBeforeSegment; ++n) {
      source_.set_read_ahead_end(offset + kMaxHeader);
      auto e = read_header(offset);
      if (!e) return e;
      if (e.value().id == kSegment) return e;
      if (e.value().unknown_size) return fail("element of unknown size before the Segment");
      offset = e.value().end;
    }
    return fail("no Segment found");
  }

  Result<std::uint64_t> read_unsigned(const Element& e) {
    if (e.size > 8) return fail("integer element longer than 8 bytes");
    std::array<std::uint8_t, 8> bytes{};
    if (auto s = source_.read_at(e.data, std::span(bytes.data(), e.size)); !s.ok()) {
      return fail(read_failure_text(s));
    }
    std::uint64_t value = 0;
    for (std::uint64_t i = 0; i < e.size; ++i) value = (value << 8) | bytes[i];
    return value;
  }

  Result<double> read_float(const Element& e) {
    if (e.size != 4 && e.size != 8) return fail("float element of length " + std::to_string(e.size));
    std::array<std::uint8_t, 8> bytes{};
    if (auto s = source_.read_at(e.data, std::span(bytes.data(), e.size)); !s.ok()) {
      return fail(read_failure_text(s));
    }
    if (e.size == 4) return static_cast<double>(std::bit_cast<float>(be32(bytes.data())));
    return std::bit_cast<double>(be64(bytes.data()));
  }

  Result<void> check_string(const Element& e) {
    Utf8Validator validator;
    std::array<std::uint8_t, 256> chunk{};
    std::uint64_t at = e.data;
    while (at < e.end) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), e.end - at));
      if (auto s = source_.read_at(at, std::span(chunk.data(), n)); !s.ok()) return fail(read_failure_text(s));
      if (!validator.feed(std::string_view(reinterpret_cast<const char*>(chunk.data()), n))) break;
      at += n;
    }
    if (!validator.finish()) return fail("string element is not valid UTF-8");
    return {};
  }

  // Checks the form of a value the probe does not use.
  Result<void> check_value(const Element& e) {
    switch (kind_of(e.id)) {
      case Kind::kUnsigned:
      case Kind::kSigned:
        if (e.size > 8) return fail("integer element longer than 8 bytes");
        return {};
      case Kind::kFloat:
        if (e.size != 4 && e.size != 8) return fail("float element of length " + std::to_string(e.size));
        return {};
      case Kind::kDate:
        if (e.size != 8) return fail("date element of length " + std::to_string(e.size));
        return {};
      case Kind::kString:
        return check_string(e);
      case Kind::kBinary:
      case Kind::kMaster:
        return {};
    }
    return {};
  }

  template <class Visit>
  Result<void> for_each_child(const Element& parent, Visit visit) {
    std::uint64_t offset = parent.data;
    while (offset < parent.end) {
      auto child = read_child(offset, parent.end);
      if (!child) return Err{std::move(child).error()};
      if (auto r = visit(child.value()); !r) return r;
      offset = child.value().end;
    }
    return {};
  }

  // Goes through the Segment's children in order, passing over Clusters, Cues
  // and the rest by their declared sizes without reading their data. When the
  // SeekHead lists both Info and Tracks, the pass ends at the first Cluster and
  // the listed positions are followed instead (a long file's clusters are
  // never visited); otherwise it goes on to the Segment's end, and the last
  // Info and Tracks read count.
  Result<void> scan_segment() {
    std::uint64_t offset = segment_data_;
    unsigned count = 0;
    while (offset < segment_end_) {
      auto child = next_in_pass(offset, count);
      if (!child) return Err{std::move(child).error()};
      const Element& e = child.value();
      if (e.id == kCluster && seek_head_lists_metadata()) return {};
      if (e.unknown_size) {
        if (e.id != kCluster) return fail("element of unknown size inside the Segment");
        // A live stream writes its metadata first; finding where its clusters
        // end means reading every block header, which is done only while
        // Info or Tracks is still missing.
        if (have_info_ && have_tracks_) return {};
        auto end = unknown_cluster_end(e, count);
        if (!end) return Err{std::move(end).error()};
        offset = end.value();
        continue;
      }
      if (e.end > source_.size()) return fail("unexpected end of file");
      if (e.end > segment_end_) {
        // Beyond a Segment whose size is too small: only metadata counts.
        if (e.id == kSeekHead || e.id == kInfo || e.id == kTracks) {
          return fail("element runs past the end of its parent");
        }
        return {};
      }
      source_.set_read_ahead_end(e.end + kMaxHeader);  // its data and the next header
      if (auto r = visit_top(e); !r) return r;
      offset = e.end;
    }
    return {};
  }

  // The header at `offset` in the pass through the Segment, the `count`th
  // element of the pass; nothing after the header is read with it.
  Result<Element> next_in_pass(std::uint64_t offset, unsigned& count) {
    if (++count > kMaxSegmentChildren) return fail("too many elements in the Segment");
    source_.set_read_ahead_end(offset + kMaxHeader);
    return read_header(offset);
  }

  static bool is_cluster_child(std::uint32_t id) {
    switch (id) {
      case 0xE7:    // Timestamp
      case 0x5854:  // SilentTracks
      case 0xA7:    // Position
      case 0xAB:    // PrevSize
      case 0xA3:    // SimpleBlock
      case 0xA0:    // BlockGroup
      case 0xAF:    // EncryptedBlock
      case 0xEC:    // Void
      case 0xBF:    // CRC-32
        return true;
      default:
        return false;
    }
  }

  // The end of a Cluster of unknown size: where the first element that cannot
  // be a child of a Cluster begins, or the end of the Segment.
  Result<std::uint64_t> unknown_cluster_end(const Element& cluster, unsigned& count) {
    std::uint64_t offset = cluster.data;
    while (offset < segment_end_) {
      auto child = next_in_pass(offset, count);
      if (!child) return Err{std::move(child).error()};
      const Element& e = child.value();
      if (!is_cluster_child(e.id)) return offset;
      if (e.unknown_size) return fail("element of unknown size inside a Cluster");
      if (e.end > source_.size()) return fail("unexpected end of file");
      offset = e.end;
    }
    return offset;
  }

  bool seek_head_lists_metadata() const {
    bool info = false;
    bool tracks = false;
    for (const SeekTarget& t : seek_targets_) {
      info = info || t.id == kInfo;
      tracks = tracks || t.id == kTracks;
    }
    return info && tracks;
  }

  Result<void> visit_top(const Element& e) {
    if (e.id == kSeekHead) return read_seek_head(e);
    if (e.id == kInfo) return read_info(e);
    if (e.id == kTracks) return read_tracks(e);
    return {};
  }

  Result<void> read_seek_head(const Element& head) {
    if (seek_heads_read_.size() >= kMaxSeekHeads) return fail("too many SeekHeads");
    seek_heads_read_.push_back(head.start);
    return for_each_child(head, [&](const Element& seek) -> Result<void> {
      if (seek.id != kSeek) return check_value(seek);
      std::uint32_t id = 0;
      std::optional<std::uint64_t> position;
      auto r = for_each_child(seek, [&](const Element& field) -> Result<void> {
        if (field.id == kSeekPosition) {
          auto v = read_unsigned(field);
          if (!v) return Err{std::move(v).error()};
          position = v.value();
        } else if (field.id == kSeekId) {
          if (field.size > 4) {
            id = 0;
            return {};
          }
          std::array<std::uint8_t, 4> bytes{};
          if (auto s = source_.read_at(field.data, std::span(bytes.data(), field.size)); !s.ok()) {
            return fail(read_failure_text(s));
          }
          id = 0;
          for (std::uint64_t i = 0; i < field.size; ++i) id = (id << 8) | bytes[i];
        }
        return {};
      });
      if (!r) return r;
      if (!position || (id != kInfo && id != kTracks && id != kSeekHead)) return {};
      std::uint64_t at = 0;
      if (!checked_add(segment_data_, *position, at) || at >= source_.size()) {
        return fail("SeekHead lists a position outside the file");
      }
      if (id == kSeekHead) {
        for (std::uint64_t seen : seek_heads_read_) {
          if (seen == at) return fail("SeekHead leads back to a SeekHead already read");
        }
      }
      if (seek_targets_.size() < kMaxSeekTargets) seek_targets_.push_back({id, at});
      return {};
    });
  }

  Result<void> read_info(const Element& info) {
    have_info_ = true;
    if (info_read_at_.size() < kMaxSeekTargets) info_read_at_.push_back(info.start);
    bool have_duration = false;
    double duration = 0;
    std::uint64_t scale = 1000000;
    auto r = for_each_child(info, [&](const Element& e) -> Result<void> {
      if (e.id == kTimestampScale) {
        auto v = read_unsigned(e);
        if (!v) return Err{std::move(v).error()};
        scale = v.value();
        return {};
      }
      if (e.id == kDuration) {
        auto v = read_float(e);
        if (!v) return Err{std::move(v).error()};
        duration = v.value();
        have_duration = true;
        return {};
      }
      return check_value(e);
    });
    if (!r) return r;
    have_duration_ = have_duration;
    duration_ = duration;
    timestamp_scale_ = scale;
    return {};
  }

  Result<void> read_tracks(const Element& tracks) {
    have_tracks_ = true;
    if (tracks_read_at_.size() < kMaxSeekTargets) tracks_read_at_.push_back(tracks.start);
    std::optional<MatroskaPixelSize> first;
    auto r = for_each_child(tracks, [&](const Element& entry) -> Result<void> {
      if (entry.id != kTrackEntry) return check_value(entry);
      bool video = false;
      MatroskaPixelSize size;
      auto t = for_each_child(entry, [&](const Element& e) -> Result<void> {
        if (e.id == kVideo) {
          video = true;
          size = {};
          return for_each_child(e, [&](const Element& v) -> Result<void> {
            if (v.id != kPixelWidth && v.id != kPixelHeight) return check_value(v);
            auto value = read_unsigned(v);
            if (!value) return Err{std::move(value).error()};
            (v.id == kPixelWidth ? size.width : size.height) = value.value();
            return {};
          });
        }
        if (e.id == kAudio) {
          video = false;
          return for_each_child(e, [&](const Element& a) { return check_value(a); });
        }
        return check_value(e);
      });
      if (!t) return t;
      if (video && !first) first = size;
      return {};
    });
    if (!r) return r;
    first_video_ = first;  // the last Tracks read counts
    return {};
  }

  // Reads what the SeekHeads list and the pass did not read at that position;
  // SeekHeads listed there add their own targets to the end of the list.
  Result<void> follow_seek_heads() {
    for (std::size_t i = 0; i < seek_targets_.size(); ++i) {
      const auto [id, at] = seek_targets_[i];
      const std::vector<std::uint64_t>& read = id == kInfo     ? info_read_at_
                                               : id == kTracks ? tracks_read_at_
                                                               : seek_heads_read_;
      if (std::find(read.begin(), read.end(), at) != read.end()) continue;
      source_.set_read_ahead_end(at + kMaxHeader);
      auto e = read_header(at);
      if (!e) return Err{std::move(e).error()};
      if (e.value().id != id) return fail("SeekHead lists a position that holds another element");
      if (e.value().unknown_size) return fail("element of unknown size inside the Segment");
      if (e.value().end > source_.size()) return fail("unexpected end of file");
      source_.set_read_ahead_end(e.value().end);
      if (auto r = visit_top(e.value()); !r) return r;
    }
    return {};
  }

  struct SeekTarget {
    std::uint32_t id;
    std::uint64_t at;
  };

  ByteSource& source_;
  std::uint64_t segment_data_ = 0;
  std::uint64_t segment_end_ = 0;
  bool have_info_ = false;
  bool have_tracks_ = false;
  bool have_duration_ = false;
  double duration_ = 0;
  std::uint64_t timestamp_scale_ = 1000000;
  std::optional<MatroskaPixelSize> first_video_;
  std::vector<std::uint64_t> seek_heads_read_;  // at most kMaxSeekHeads
  std::vector<SeekTarget> seek_targets_;        // at most kMaxSeekTargets
  // Where the Info and Tracks elements read so far begin (the first few).
  std::vector<std::uint64_t> info_read_at_;
  std::vector<std::uint64_t> tracks_read_at_;
};

}  // namespace

Result<MatroskaInfo> read_matroska(ByteSource& source) { return MatroskaWalker(source).read(); }

}  // namespace vm::probe
