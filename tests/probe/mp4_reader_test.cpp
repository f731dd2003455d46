/*
 * Tests the MP4 prober on byte images built in memory from box helpers and on the ffmpeg-made
 * fixtures. probe_bytes wraps a byte vector in a MemorySource and runs probe_mp4_source. movie
 * places the given moov children between an ftyp and a 64-byte mdat, so most cases vary only the
 * moov contents. The cases check the derived duration, bitrate and picture size, and that each
 * kind of malformed, cut or oversized file fails with one exact error text. Through
 * media_data_bytes they also check that probing a real file reads none of its media data.
 */
#include <gtest/gtest.h>

#include <limits>

#include "byte_builders.h"
#include "media_fixtures.h"
#include "probe/container_probe.h"
#include "probe/mp4_reader.h"

namespace vm::probe {
namespace {

using namespace testing;

// Every in-memory case goes through here, so each error text compared below is the one
// probe_mp4_source gives for a MemorySource.
Result<ProbeResult> probe_bytes(const Bytes& bytes) {
  MemorySource source(bytes);
  return probe_mp4_source(source);
}

// The trailing mdat of 64 zero bytes counts toward the file length that the bitrate is computed
// from.
Bytes movie(const Bytes& moov_children) { return cat({ftyp(), box("moov", moov_children), box("mdat", zeros(64))}); }

TEST(Mp4Reader, DurationIsWholeMillisecondsAndBitrateCountsTheWholeFile) {
  // Time scale 600 and duration 1001 give 1001 / 600 = 1.6683 s, kept as 1668 whole milliseconds.
  // The track header says 160x120 while the avc1 entry says 320x240.
  Bytes bytes = movie(cat({mvhd(600, 1001), trak(1, "vide", 160, 120, {sample_entry("avc1", 320, 240)})}));
  bytes.resize(2000000, 0);  // the tail of the media data
  auto r = probe_bytes(bytes);
  ASSERT_TRUE(r) << r.error();
  // 1668 ms as 1 + 0.668, not 1668 / 1000.
  EXPECT_EQ(*r.value().duration, 1.6680000000000001);
  // After the resize the file is exactly 2,000,000 bytes, so the bitrate is 2,000,000 x 8 bits
  // over 1.668 s, truncated to an integer.
  EXPECT_EQ(*r.value().bitrate, static_cast<std::uint64_t>(16000000.0 / 1.6680000000000001));
  EXPECT_EQ(*r.value().width, 320u);  // from the avc1 entry, not the track header
  EXPECT_EQ(*r.value().height, 240u);
}

TEST(Mp4Reader, EdgeCases) {
  struct Case {
    const char* name;
    Bytes moov;
    std::optional<double> duration;
    std::optional<std::uint32_t> width, height;
  };
  // At time scale 90000, 89 units is 0.99 ms, which truncates to 0 whole milliseconds and so gives
  // no duration, while 90 units is exactly 1 ms. With hvc1 listed before avc1, the track header's
  // 640x360 is expected. A zero-sized track still reports 0x0, and a sound-only movie reports no
  // size. With two video tracks, the one first in the file (id 3) wins over the lower id.
  const Case cases[] = {
      {"under a millisecond", cat({mvhd(90000, 89), trak(1, "vide", 160, 120)}), std::nullopt, 160, 120},
      {"one millisecond", cat({mvhd(90000, 90), trak(1, "vide", 160, 120)}), 0.001, 160, 120},
      {"hevc entry before avc1",
       cat({mvhd(1000, 2000), trak(1, "vide", 640, 360, {sample_entry("hvc1", 1, 1), sample_entry("avc1", 2, 2)})}),
       2.0, 640, 360},
      {"zero-sized track", cat({mvhd(1000, 2000), trak(1, "vide", 0, 0)}), 2.0, 0, 0},
      {"sound only", cat({mvhd(1000, 2000), trak(1, "soun", 0, 0)}), 2.0, std::nullopt, std::nullopt},
      {"first video track in file order",
       cat({mvhd(1000, 2000), trak(2, "soun", 0, 0), trak(3, "vide", 64, 48), trak(1, "vide", 32, 24)}), 2.0, 64, 48},
      {"fragmented, duration 0", cat({mvhd(1000, 0), trak(1, "vide", 160, 120)}), std::nullopt, 160, 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = probe_bytes(movie(c.moov));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r.value().duration, c.duration);
    // A bitrate is expected exactly when a duration is, so a movie whose length rounds to 0 ms, or
    // is 0, reports neither.
    EXPECT_EQ(r.value().bitrate.has_value(), c.duration.has_value());
    EXPECT_EQ(r.value().width, c.width);
    EXPECT_EQ(r.value().height, c.height);
  }
}

TEST(Mp4Reader, HugeDurationSaturatesInsteadOfWrapping) {
  // The expected lower bound of 1.8e16 s sits just under the 64-bit maximum counted in
  // milliseconds, about 1.84e16 s.
  auto r = probe_bytes(movie(cat({mvhd64(1, std::numeric_limits<std::uint64_t>::max())})));
  ASSERT_TRUE(r) << r.error();
  EXPECT_GT(*r.value().duration, 1.8e16);
  // A file this small, spread over so long a duration, truncates to a bitrate of 0.
  EXPECT_EQ(*r.value().bitrate, 0u);
}

TEST(Mp4Reader, MalformedFilesFailWithTheReadersText) {
  const Bytes good_moov = box("moov", cat({mvhd(1000, 2000), trak(1, "vide", 16, 16)}));
  Bytes truncated = cat({ftyp(), good_moov});
  truncated.resize(truncated.size() - 10);
  // The stsd claims 0x10000000 entries but holds none, so the count cannot fit its box.
  Bytes huge_stsd_count =
      movie(cat({mvhd(1000, 1000),
                 box("trak", cat({tkhd(1, 1, 1), box("mdia", box("minf", box("stbl", stsd({}, 0x10000000))))}))}));
  // Each empty free box is 8 bytes of header only. 70000 of them inside moov exceed the reader's
  // limit on boxes in moov, and (1 << 20) of them after ftyp exceed its limit at the top level.
  Bytes many_boxes = mvhd(1000, 1000);
  const Bytes empty_box = box("free", {});
  for (int i = 0; i < 70000; ++i) many_boxes.insert(many_boxes.end(), empty_box.begin(), empty_box.end());
  Bytes many_top_level = ftyp();
  for (int i = 0; i < (1 << 20); ++i) many_top_level.insert(many_top_level.end(), empty_box.begin(), empty_box.end());
  struct Case {
    const char* name;
    Bytes bytes;
    std::string error;
  };
  // The plain text's first four characters are read as a big-endian box size past the end of the
  // 42-byte input. A size field of 1 announces a 64-bit size, and 12 is below the 16 bytes that
  // header needs. A 4-byte box is below the 8-byte header. A file ending four bytes into a header
  // fails while filling the header rather than on its size.
  const Case cases[] = {
      {"empty file", {}, "ftyp not found"},
      {"endless run of top-level boxes", many_top_level, "file holds too many boxes"},
      {"endless run of tiny boxes", movie(many_boxes), "moov box holds too many boxes"},
      {"no ftyp", cat({good_moov, box("mdat", zeros(8))}), "ftyp not found"},
      {"no moov", cat({ftyp(), box("mdat", zeros(8))}), "moov not found"},
      {"wrong magic: text", text("this is not a movie file at all, only text"),
       "file contains a box with a larger size than it"},
      {"box larger than the file", cat({ftyp(), be(1000, 4), text("moov"), zeros(8)}),
       "file contains a box with a larger size than it"},
      {"64-bit size below 16", cat({ftyp(), be(1, 4), text("mdat"), be(12, 8)}), "64-bit box size too small"},
      {"box size below 8", cat({ftyp(), be(4, 4), text("free")}), "free box size too small"},
      {"moov cut short", truncated, "file contains a box with a larger size than it"},
      {"header cut short", cat({ftyp(), be(100, 4)}), "failed to fill whole buffer"},
      {"track id 0", movie(cat({mvhd(1000, 1000), trak(0, "vide", 1, 1)})), "illegal track id 0"},
      {"child larger than moov",
       cat({ftyp(), box("moov", cat({mvhd(1000, 1000), be(500, 4), text("trak")})), zeros(600)}),
       "moov box contains a box with a larger size than it"},
      {"no movie header", movie(trak(1, "vide", 1, 1)), "mvhd not found"},
      {"stsd count beyond the box", huge_stsd_count,
       "stsd entry_count indicates more entries than could fit in the box"},
      {"time scale 0", movie(mvhd(0, 1000)), "movie header has a time scale of 0"},
      {"mvhd cut inside its box", movie(box("mvhd", zeros(6))), "mvhd box is too small"},
      {"type that is not UTF-8", cat({ftyp(), box("moov", cat({mvhd(1, 1), be(500, 4), text("\xFFok!")}))}),
       "moov box contains a box with a larger size than it"},
  };
  // In both the child-larger case and the non-UTF-8 case, the child size of 500 exceeds the moov
  // holding it; the expected text shows the size is reported before the type matters.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = probe_bytes(c.bytes);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
  }
}

TEST(Mp4Reader, CutFilesFailWhereverTheCutLies) {
  // The movie box at the end, at the start, and an empty one with fragments:
  // cut anywhere, in the media data too, each fails with the reader's text.
  for (const char* name : {"clip.mp4", "faststart.mp4", "fragmented.mp4"}) {
    const Bytes bytes = read_file(fixture(name));
    ASSERT_GT(bytes.size(), 1000u);
    ASSERT_TRUE(probe_bytes(bytes)) << name;
    // A step of 1 + size / 97 cuts each file at no more than 97 evenly spread points, starting
    // from 0.
    for (std::size_t cut = 0; cut < bytes.size(); cut += 1 + bytes.size() / 97) {
      SCOPED_TRACE(std::string(name) + " cut at " + std::to_string(cut));
      auto r = probe_bytes(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
      // r.value() is reached only in the failure message, so a cut file that probes anyway shows
      // what was read.
      ASSERT_FALSE(r) << serialize_probe_result(r.value());
      // An empty input fails on the missing ftyp. Any later cut leaves either a box whose size
      // runs past the end or a header too short to read.
      if (cut == 0) {
        EXPECT_EQ(r.error(), "ftyp not found");
      } else {
        EXPECT_TRUE(r.error() == "file contains a box with a larger size than it" ||
                    r.error() == "failed to fill whole buffer")
            << r.error();
      }
    }
    // One byte short: the last box runs past the end.
    auto r = probe_bytes(Bytes(bytes.begin(), bytes.end() - 1));
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error(), "file contains a box with a larger size than it") << name;
  }
}

TEST(Mp4Reader, SampleTableEntryCountsMustFitTheirBoxes) {
  struct Case {
    const char* name;
    Bytes tables;       // further children of the sample table
    Bytes extra;        // further children of the track
    std::string error;  // empty: read
  };
  // Entry sizes set each boundary. stts entries take 8 bytes, so 16 bytes of room hold 2 but not
  // 3; stss takes 4 (4 fit in 16), stsc takes 12 (2 fit in 24) and co64 takes 8. An stco count of
  // 0xFFFFFFFF times 4 bytes passes the 32-bit range. An stsz with a nonzero common size (512)
  // carries no table, so its count of 1,000,000 needs no room; with size 0, each value takes 4
  // bytes. elst entries take 12 bytes in version 0 and 20 in version 1, so two need 24 or 40.
  const Case cases[] = {
      {"stts fits", table_box("stts", 2, 16), {}, ""},
      {"stts", table_box("stts", 3, 16), {}, "stts entry_count indicates more entries than could fit in the box"},
      {"ctts", table_box("ctts", 3, 16), {}, "ctts entry_count indicates more entries than could fit in the box"},
      {"stss fits", table_box("stss", 4, 16), {}, ""},
      {"stss", table_box("stss", 5, 16), {}, "stss entry_count indicates more entries than could fit in the box"},
      {"stsc fits", table_box("stsc", 2, 24), {}, ""},
      {"stsc", table_box("stsc", 3, 24), {}, "stsc entry_count indicates more entries than could fit in the box"},
      {"stco",
       table_box("stco", 0xFFFFFFFF, 16),
       {},
       "stco entry_count indicates more entries than could fit in the box"},
      {"co64", table_box("co64", 3, 16), {}, "co64 entry_count indicates more entries than could fit in the box"},
      {"stsz of one size for every sample", full_box("stsz", 0, 0, cat({be(512, 4), be(1000000, 4)})), {}, ""},
      {"stsz table fits", full_box("stsz", 0, 0, cat({be(0, 4), be(4, 4), zeros(16)})), {}, ""},
      {"stsz table",
       full_box("stsz", 0, 0, cat({be(0, 4), be(5, 4), zeros(16)})),
       {},
       "stsz sample_count indicates more values than could fit in the box"},
      {"stts without its count", full_box("stts", 0, 0, {}), {}, "stts box is too small"},
      {"elst fits", {}, box("edts", table_box("elst", 2, 24)), ""},
      {"elst",
       {},
       box("edts", table_box("elst", 2, 20)),
       "elst entry_count indicates more entries than could fit in the box"},
      {"elst version 1",
       {},
       box("edts", table_box("elst", 2, 24, 1)),
       "elst entry_count indicates more entries than could fit in the box"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Tables go under the track's sample table and extra under the track itself, which is where
    // edts/elst sits. A success must still report the track's width of 64.
    auto r = probe_bytes(movie(cat({mvhd(1000, 2000), trak(1, "vide", 64, 48, {}, c.tables, c.extra)})));
    if (c.error.empty()) {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(r.value().width, 64u);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), c.error);
    }
  }
}

TEST(Mp4Reader, MovieFragments) {
  const Bytes moov = box("moov", cat({mvhd(1000, 0), trak(1, "vide", 64, 48), trak(2, "soun", 0, 0)}));
  const Bytes mdat = box("mdat", zeros(32));
  // A run with a data offset, then a duration and a size per sample: 8 bytes each.
  const auto trun = [](std::uint32_t count, std::size_t room) {
    // Flags 0x301 combine 0x1 (data offset), 0x100 (duration per sample) and 0x200 (size per
    // sample), so 16 bytes of room hold two samples but not three.
    return full_box("trun", 0, 0x301, cat({be(count, 4), be(0, 4), zeros(room)}));
  };
  struct Case {
    const char* name;
    Bytes bytes;
    std::string error;  // empty: read
  };
  // The ids given to moof are checked against the movie's tracks: 1 and 2 exist, 7 does not, and a
  // fragment placed ahead of moov still passes. Track id 0 in moov is reported ahead of the
  // unknown id 9. Flags 0x5 ask for a data offset and first-sample flags, 8 bytes after the count,
  // but only the 4-byte count is present.
  const Case cases[] = {
      {"fragments of known tracks", cat({ftyp(), moov, moof({1, 2}), mdat, moof({2}), mdat}), ""},
      {"a fragment before the movie box", cat({ftyp(), moof({2}), mdat, moov}), ""},
      {"a fragment of a track the movie lacks", cat({ftyp(), moov, moof({1}), mdat, moof({7}), mdat}),
       "trak[7] not found"},
      {"track id 0 is reported first", cat({ftyp(), box("moov", cat({mvhd(1000, 0), trak(0, "vide", 1, 1)})), moof({9})}),
       "illegal track id 0"},
      {"a track fragment without its header",
       cat({ftyp(), moov, box("moof", box("traf", full_box("trun", 0, 0, be(0, 4))))}), "tfhd not found"},
      {"a run that fits", cat({ftyp(), moov, moof({1}, trun(2, 16)), mdat}), ""},
      {"a run with more samples than its box holds", cat({ftyp(), moov, moof({1}, trun(3, 16)), mdat}),
       "trun sample_count indicates more values than could fit in the box"},
      {"a run too small for its fields", cat({ftyp(), moov, moof({1}, full_box("trun", 0, 0x5, be(0, 4))), mdat}),
       "trun box is too small"},
      {"the last fragment cut short", [&] {
         Bytes b = cat({ftyp(), moov, moof({1}), mdat, moof({1}), mdat});
         // Dropping 5 bytes leaves the last mdat's size running past the end of the file.
         b.resize(b.size() - 5);
         return b;
       }(), "file contains a box with a larger size than it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = probe_bytes(c.bytes);
    if (c.error.empty()) {
      ASSERT_TRUE(r) << r.error();
      EXPECT_FALSE(r.value().duration);  // the fragments' length is not added up
      EXPECT_EQ(r.value().width, 64u);
    } else {
      ASSERT_FALSE(r) << serialize_probe_result(r.value());
      EXPECT_EQ(r.error(), c.error);
    }
  }
  // A real fragmented file made by ffmpeg.
  auto real = probe_container_file(fixture("fragmented.mp4"));
  ASSERT_TRUE(real) << real.error();
  EXPECT_FALSE(real.value().duration);
  EXPECT_EQ(real.value().width, 160u);
}

// The bytes of the top-level "mdat" boxes' contents.
std::uint64_t media_data_bytes(const Bytes& file) {
  std::uint64_t total = 0;
  // Walks the top-level boxes by their big-endian 32-bit size. A size of 1 means a 64-bit size
  // follows the type, giving a 16-byte header, and 0 means the box runs to the end of the file.
  // For example, an mdat with size 1 and 64-bit size 1,000,016 adds 1,000,000. The walk stops once
  // fewer than 8 bytes remain.
  for (std::size_t at = 0; at + 8 <= file.size();) {
    std::uint64_t size = (std::uint64_t{file[at]} << 24) | (file[at + 1] << 16) | (file[at + 2] << 8) | file[at + 3];
    std::uint64_t header = 8;
    if (size == 1) {
      size = 0;
      for (int i = 0; i < 8; ++i) size = (size << 8) | file[at + 8 + i];
      header = 16;
    }
    if (size == 0) size = file.size() - at;
    if (std::string(file.begin() + at + 4, file.begin() + at + 8) == "mdat") total += size - header;
    at += size;
  }
  return total;
}

TEST(Mp4Reader, MediaDataIsNeverRead) {
  for (const char* name : {"clip.mp4", "faststart.mp4", "fragmented.mp4"}) {
    SCOPED_TRACE(name);
    const Bytes bytes = read_file(fixture(name));
    const std::uint64_t media = media_data_bytes(bytes);
    // More than half of each file is media data, so the read limit below is a real check.
    ASSERT_GT(media, bytes.size() / 2);
    std::uint64_t read = 0;
    auto r = probe_container_file(fixture(name), &read);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r.value().width, 160u);
    // Staying within the non-media bytes shows the mdat contents were skipped, whether the movie
    // box comes after them, before them, or the file is fragmented.
    EXPECT_LE(read, bytes.size() - media);
  }
}

}  // namespace
}  // namespace vm::probe
