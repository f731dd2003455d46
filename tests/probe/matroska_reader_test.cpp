/*
 * Builds Matroska byte images in memory with the byte_builders helpers, or reads real fixture
 * files. Each image is run through probe_matroska_source over a MemorySource. The tests check the
 * reported duration, frame size and bitrate, and how the metadata is found with or without a
 * SeekHead. They also pin the exact error text for each malformed layout. Some tests call
 * probe_container_file on a file on disk to count how many bytes are read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "byte_builders.h"
#include "media_fixtures.h"
#include "probe/container_probe.h"

namespace vm::probe {
namespace {

using namespace testing;

Result<ProbeResult> probe_bytes(const Bytes& bytes) {
  MemorySource source(bytes);
  return probe_matroska_source(source);
}

// Each image is an EBML header followed by one Segment holding the given children.
Bytes file(const Bytes& segment_children) { return cat({ebml_header(), segment(segment_children)}); }

constexpr std::uint32_t kSeekHead = 0x114D9B74;
constexpr std::uint32_t kCluster = 0x1F43B675;

// A seek entry holds the listed element id as 4 big-endian bytes and its position as an unsigned
// integer element, wrapped in the entry element.
Bytes seek(std::uint32_t id, std::uint64_t position) {
  return el(0x4DBB, cat({el(0x53AB, be(id, 4)), uint_el(0x53AC, position)}));
}

TEST(MatroskaReader, DurationAndFrameSize) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    Bytes children;
    std::optional<double> duration;
    bool bitrate;
    std::optional<std::uint32_t> width, height;
  };
  // Duration in seconds is the Info value times the TimestampScale divided by 10^9, with a scale
  // of 10^6 when none is given. So 5000.5 gives 5.0005 s, and 2000000.0 at scale 1000 gives 2 s. A
  // negative or NaN value, or a scale of 0, gives 0.0, and a bitrate appears only with a positive
  // duration. Frame size comes from the first video track. A missing PixelWidth reads as 0, and a
  // width past 32 bits keeps its low bits, so 0x100000005 gives 5.
  const Case cases[] = {
      {"no Duration", cat({info(std::nullopt), tracks({video_track(160, 120)})}), std::nullopt, false, 160, 120},
      {"Duration 0", cat({info(0.0), tracks({video_track(1, 1)})}), 0.0, false, 1, 1},
      {"negative Duration", cat({info(-5.0)}), 0.0, false, std::nullopt, std::nullopt},
      {"NaN Duration", cat({info(nan)}), 0.0, false, std::nullopt, std::nullopt},
      {"TimestampScale 0", cat({info(5000.0, 0)}), 0.0, false, std::nullopt, std::nullopt},
      {"default scale", cat({info(5000.5)}), 5.0005, true, std::nullopt, std::nullopt},
      {"scale 1000", cat({info(2000000.0, 1000)}), 2.0, true, std::nullopt, std::nullopt},
      {"audio only", cat({info(1000.0), tracks({audio_track()})}), 1.0, true, std::nullopt, std::nullopt},
      {"first video track", cat({info(1000.0), tracks({audio_track(), video_track(64, 48), video_track(32, 24)})}), 1.0,
       true, 64, 48},
      {"no PixelWidth", cat({tracks({video_track(std::nullopt, 90)})}), std::nullopt, false, 0, 90},
      {"width cut to 32 bits", cat({tracks({video_track(0x100000005ull, 7)})}), std::nullopt, false, 5, 7},
      {"empty Segment", {}, std::nullopt, false, std::nullopt, std::nullopt},
      {"damaged Cluster after the metadata",
       cat({info(1000.0), tracks({video_track(8, 8)}), el(kCluster, text("\xFF\xFF"))}), 1.0, true, 8, 8},
      // Without a SeekHead every child is gone through; Clusters are passed
      // over by their sizes and the last Info and Tracks count.
      {"metadata after the Clusters",
       cat({el(kCluster, zeros(100)), el(kCluster, zeros(50)), info(3000.0), tracks({video_track(320, 200)})}), 3.0,
       true, 320, 200},
      {"last Info and Tracks count",
       cat({info(1000.0), tracks({video_track(8, 8)}), el(kCluster, zeros(10)), info(2000.0), tracks({audio_track()}),
            el(kCluster, zeros(10)), tracks({video_track(16, 9)})}),
       2.0, true, 16, 9},
      {"a Cluster of unknown size before the metadata",
       cat({unknown_size_el(kCluster, cat({uint_el(0xE7, 0), el(0xA3, zeros(40)), el(0xA0, el(0xA1, zeros(9)))})),
            info(4000.0), tracks({video_track(2, 2)})}),
       4.0, true, 2, 2},
      {"live stream: Clusters of unknown size after the metadata",
       cat({info(std::nullopt), tracks({video_track(6, 4)}), unknown_size_el(kCluster, el(0xA3, zeros(20))),
            unknown_size_el(kCluster, text("\xFF\xFF damaged"))}),
       std::nullopt, false, 6, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = probe_bytes(file(c.children));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r.value().duration, c.duration);
    EXPECT_EQ(r.value().bitrate.has_value(), c.bitrate);
    EXPECT_EQ(r.value().width, c.width);
    EXPECT_EQ(r.value().height, c.height);
  }
}

TEST(MatroskaReader, BitrateOverTheWholeFile) {
  // The first build only measures the overhead around the Void, so the Void can then be grown to
  // make the file exactly 10,000,000 bytes.
  Bytes bytes = file(cat({info(12500.0), el(0xEC, zeros(16))}));
  // Pad with a Void element to exactly 10,000,000 bytes.
  const std::size_t pad = 10000000 - bytes.size();
  bytes = file(cat({info(12500.0), el(0xEC, zeros(16 + pad))}));
  // This holds only if the larger Void lengthened no size field; otherwise the padding would be
  // off.
  ASSERT_EQ(bytes.size(), 10000000u);
  auto r = probe_bytes(bytes);
  ASSERT_TRUE(r) << r.error();
  // 10,000,000 bytes times 8 bits over 12.5 s is 6,400,000 bits per second, so the bitrate covers
  // the whole file, headers included.
  EXPECT_EQ(*r.value().bitrate, 6400000u);
}

TEST(MatroskaReader, FollowsTheSeekHeadToMetadataAfterTheClusters) {
  // SeekHead, a Cluster, then Info and Tracks: reached only through the SeekHead.
  const Bytes cluster = el(kCluster, zeros(100));
  const Bytes info_el = info(3000.0);
  // The positions depend on the SeekHead's own size, so a copy with zero positions is built first
  // to measure it. Positions count from the start of the Segment's data, where the SeekHead sits.
  const Bytes head_probe = el(kSeekHead, cat({seek(0x1549A966, 0), seek(0x1654AE6B, 0)}));
  const std::uint64_t info_at = head_probe.size() + cluster.size();
  const std::uint64_t tracks_at = info_at + info_el.size();
  const Bytes head = el(kSeekHead, cat({seek(0x1549A966, info_at), seek(0x1654AE6B, tracks_at)}));
  // The real positions must not change the SeekHead's length, or info_at and tracks_at would point
  // at the wrong bytes.
  ASSERT_EQ(head.size(), head_probe.size());
  auto r = probe_bytes(file(cat({head, cluster, info_el, tracks({video_track(320, 200)})})));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r.value().duration, 3.0);
  EXPECT_EQ(*r.value().width, 320u);
}

TEST(MatroskaReader, SeekHeadListingOnlyInfoStillFindsTracksAfterTheClusters) {
  const Bytes cluster = el(kCluster, zeros(100));
  const Bytes info_el = info(3000.0);
  const Bytes head_probe = el(kSeekHead, seek(0x1549A966, 0));
  const Bytes head = el(kSeekHead, seek(0x1549A966, head_probe.size() + cluster.size()));
  // Info is listed and reached through the SeekHead. Tracks is not listed and sits behind a second
  // Cluster, yet it must still be found.
  auto r = probe_bytes(file(cat({head, cluster, info_el, cluster, tracks({video_track(320, 200)})})));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r.value().duration, 3.0);
  EXPECT_EQ(*r.value().width, 320u);
}

// A copy of an ffmpeg-made file whose SeekHead is overwritten by a Void
// element of the same length, so that only the pass in order finds anything.
Bytes without_seek_head(Bytes bytes) {
  const Bytes id = be(kSeekHead, 4);
  const auto at = std::search(bytes.begin(), bytes.end(), id.begin(), id.end());
  EXPECT_NE(at, bytes.end());
  // The size after the 4-byte id is a variable-length number. Its length in bytes is the count of
  // leading zero bits in its first byte, plus 1, and the marker bit is masked off. A first byte of
  // 0x42 gives length 2 and keeps 0x02 as the high bits.
  const std::size_t size_length = static_cast<std::size_t>(std::countl_zero(at[4])) + 1;
  std::uint64_t size = at[4] & (0xFF >> size_length);
  for (std::size_t i = 1; i < size_length; ++i) size = (size << 8) | at[4 + static_cast<std::ptrdiff_t>(i)];
  const std::uint64_t total = 4 + size_length + size;  // the whole SeekHead
  // Void: a 1-byte id and an 8-byte size, then zeros to the same length.
  Bytes voided = cat({Bytes{0xEC}, be(0x0100000000000000ull | (total - 9), 8), zeros(total - 9)});
  // The Void is one id byte and eight size bytes, and zeros fill the remaining total - 9 bytes, so
  // every later offset stays put. A 0x01 top byte marks the 8-byte size, and a 60-byte SeekHead
  // becomes 1 + 8 + 51 bytes.
  std::copy(voided.begin(), voided.end(), at);
  return bytes;
}

TEST(MatroskaReader, RealFilesWithoutASeekHead) {
  for (const char* name : {"clip.mkv", "clip.webm", "tracks.mkv"}) {
    SCOPED_TRACE(name);
    const Bytes original = read_file(fixture(name));
    const Bytes bytes = without_seek_head(original);
    // The untouched file gives the answer that the in-order pass must match.
    auto whole = probe_bytes(original);
    auto r = probe_bytes(bytes);
    ASSERT_TRUE(whole) << whole.error();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(serialize_probe_result(r.value()), serialize_probe_result(whole.value()));
    // Every Cluster is passed over, so a file cut inside one fails.
    auto cut = probe_bytes(Bytes(bytes.begin(), bytes.end() - 100));
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error(), "unexpected end of file");
    // Passing over the Clusters reads their headers only.
    TempDir dir;
    const std::string path = dir.file(name);
    write_file(path, bytes);
    std::uint64_t read = 0;
    ASSERT_TRUE(probe_container_file(path, &read));
    EXPECT_LT(read, 2048u);
  }
}

TEST(MatroskaReader, MalformedFilesFail) {
  const Bytes cluster = el(kCluster, zeros(10));
  // A SeekHead that lists itself (position 0 of the Segment's data).
  const Bytes self_loop = file(cat({el(kSeekHead, seek(kSeekHead, 0)), cluster}));
  // Two SeekHeads that list each other.
  const Bytes first_probe = el(kSeekHead, seek(kSeekHead, 0));
  const Bytes mutual =
      file(cat({el(kSeekHead, seek(kSeekHead, first_probe.size())), el(kSeekHead, seek(kSeekHead, 0)), cluster}));
  // Info listed at a position that holds the Cluster.
  const Bytes head_probe = el(kSeekHead, seek(0x1549A966, 0));
  // head_probe only measures the SeekHead's size, so the listed position lands on the Cluster that
  // follows it.
  const Bytes wrong_target = file(cat({el(kSeekHead, seek(0x1549A966, head_probe.size())), cluster}));
  Bytes voids;
  const Bytes one_void = {0xEC, 0x80};
  // 70,000 empty Void elements of 2 bytes each come before Info, so the reader must give up on the
  // element count before reaching it.
  for (int i = 0; i < 70000; ++i) voids.insert(voids.end(), one_void.begin(), one_void.end());
  struct Case {
    const char* name;
    Bytes bytes;
    std::string error;
  };
  const Case cases[] = {
      {"not EBML", zeros(64), "invalid element id"},
      {"endless run of Void elements", file(cat({voids, info(1.0)})), "too many elements in the Segment"},
      {"Cluster past the end of the file", [] {
         Bytes b = file(cat({info(1.0), el(kCluster, zeros(50)), tracks({video_track(1, 1)})}));
         b.resize(b.size() - 40);
         return b;
       }(), "unexpected end of file"},
      {"Tracks of unknown size", file(cat({info(1.0), unknown_size_el(0x1654AE6B, video_track(1, 1))})),
       "element of unknown size inside the Segment"},
      {"unknown size inside a Cluster of unknown size",
       file(unknown_size_el(kCluster, unknown_size_el(0xA0, zeros(4)))), "element of unknown size inside a Cluster"},
      {"id longer than 4 bytes", cat({Bytes{0x08, 1, 2, 3, 4}, zeros(20)}), "invalid element id"},
      {"size longer than 8 bytes", cat({Bytes{0x1A, 0x45, 0xDF, 0xA3, 0x00}, zeros(20)}), "invalid element size"},
      {"no Segment", ebml_header(), "unexpected end of file"},
      {"child past its parent", file(el(0x1549A966, cat({be(0x2AD7B1, 3), Bytes{0x88}, zeros(4)}))),
       "element runs past the end of its parent"},
      {"integer longer than 8 bytes", file(el(0x1549A966, el(0x2AD7B1, zeros(9)))), "integer element longer than 8 bytes"},
      {"float of 2 bytes", file(el(0x1549A966, el(0x4489, zeros(2)))), "float element of length 2"},
      {"date of 4 bytes", file(el(0x1549A966, el(0x4461, zeros(4)))), "date element of length 4"},
      {"string not UTF-8", file(el(0x1549A966, el(0x4D80, text("ok\xC3(")))), "string element is not valid UTF-8"},
      {"track name not UTF-8", file(tracks({el(0xAE, el(0x536E, text("\xFF")))})), "string element is not valid UTF-8"},
      {"SeekHead lists itself", self_loop, "SeekHead leads back to a SeekHead already read"},
      {"SeekHeads list each other", mutual, "SeekHead leads back to a SeekHead already read"},
      {"SeekHead points past the file", file(cat({el(kSeekHead, seek(0x1549A966, 1u << 30)), cluster})),
       "SeekHead lists a position outside the file"},
      {"SeekHead position wraps", file(cat({el(kSeekHead, seek(0x1549A966, ~0ull)), cluster})),
       "SeekHead lists a position outside the file"},
      {"SeekHead points at another element", wrong_target, "SeekHead lists a position that holds another element"},
      {"Info cut short", [] {
         Bytes b = file(cat({info(1000.0), tracks({video_track(1, 1)})}));
         b.resize(b.size() - 40);
         return b;
       }(), "unexpected end of file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = probe_bytes(c.bytes);
    // The message streams r.value() only when the assertion fails, which is when r holds a result.
    ASSERT_FALSE(r) << serialize_probe_result(r.value());
    EXPECT_EQ(r.error(), c.error);
  }
}

TEST(MatroskaReader, EveryCutOfARealFile) {
  for (const char* name : {"clip.mkv", "clip.webm", "live.webm"}) {
    const Bytes bytes = read_file(fixture(name));
    auto whole = probe_bytes(bytes);
    ASSERT_TRUE(whole) << name << ": " << whole.error();
    std::size_t answered = 0;
    // The step of 1 + size / 89 gives about 90 evenly spaced cuts starting at 0, each a prefix of
    // the file.
    for (std::size_t cut = 0; cut < bytes.size(); cut += 1 + bytes.size() / 89) {
      SCOPED_TRACE(std::string(name) + " cut at " + std::to_string(cut));
      auto r = probe_bytes(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
      if (!r) {
        // Cut before the metadata is complete.
        EXPECT_EQ(r.error(), "unexpected end of file");
        continue;
      }
      // Cut inside the media data, which the SeekHead lets the reader pass
      // by: the metadata before it counts, the bitrate is over what is left.
      ++answered;
      const ProbeResult& p = r.value();
      EXPECT_EQ(p.duration, whole.value().duration);
      EXPECT_EQ(p.width, 160u);
      EXPECT_EQ(p.height, 120u);
      if (p.duration) {
        // The bitrate is over the bytes present: a cut at 50,000 bytes of a 2 s file gives 50,000
        // * 8 / 2 = 200,000.
        EXPECT_EQ(p.bitrate, static_cast<std::uint64_t>(static_cast<double>(cut) * 8.0 / *p.duration));
      }
    }
    // More than 80 answered cuts mean that almost every prefix that holds the metadata is read,
    // not only the whole file.
    EXPECT_GT(answered, 80u) << name;
  }
}

}  // namespace
}  // namespace vm::probe
