#include <gtest/gtest.h>

#include <limits>

#include "byte_builders.h"
#include "media_fixtures.h"
#include "probe/container_probe.h"
#include "probe/mp4_reader.h"

namespace vm::probe {
namespace {

using namespace testing;

Result<ProbeResult> probe_bytes(const Bytes& bytes) {
  MemorySource source(bytes);
  return probe_mp4_source(source);
}

Bytes movie(const Bytes& moov_children) { return cat({ftyp(), box("moov", moov_children), box("mdat", zeros(64))}); }

TEST(Mp4Reader, DurationIsWholeMillisecondsAndBitrateCountsTheWholeFile) {
  Bytes bytes = movie(cat({mvhd(600, 1001), trak(1, "vide", 160, 120, {sample_entry("avc1", 320, 240)})}));
  bytes.resize(2000000, 0);  // the tail of the media data
  auto r = probe_bytes(bytes);
  ASSERT_TRUE(r) << r.error();
  // 1668 ms as 1 + 0.668, not 1668 / 1000.
  EXPECT_EQ(*r.value().duration, 1.6680000000000001);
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
    EXPECT_EQ(r.value().bitrate.has_value(), c.duration.has_value());
    EXPECT_EQ(r.value().width, c.width);
    EXPECT_EQ(r.value().height, c.height);
  }
}

TEST(Mp4Reader, HugeDurationSaturatesInsteadOfWrapping) {
  auto r = probe_bytes(movie(cat({mvhd64(1, std::numeric_limits<std::uint64_t>::max())})));
  ASSERT_TRUE(r) << r.error();
  EXPECT_GT(*r.value().duration, 1.8e16);
  EXPECT_EQ(*r.value().bitrate, 0u);
}

TEST(Mp4Reader, MalformedFilesFailWithTheReadersText) {
  const Bytes good_moov = box("moov", cat({mvhd(1000, 2000), trak(1, "vide", 16, 16)}));
  Bytes truncated = cat({ftyp(), good_moov});
  truncated.resize(truncated.size() - 10);
  Bytes huge_stsd_count =
      movie(cat({mvhd(1000, 1000),
                 box("trak", cat({tkhd(1, 1, 1), box("mdia", box("minf", box("stbl", stsd({}, 0x10000000))))}))}));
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
      {"moov cut short", truncated, "failed to fill whole buffer"},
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = probe_bytes(c.bytes);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
  }
}

TEST(Mp4Reader, EveryCutOfAMoovAtEndFileFails) {
  const Bytes bytes = read_file(fixture("clip.mp4"));
  ASSERT_GT(bytes.size(), 1000u);
  for (std::size_t cut = 0; cut < bytes.size(); cut += 1 + bytes.size() / 97) {
    SCOPED_TRACE(cut);
    EXPECT_FALSE(probe_bytes(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut))));
  }
}

TEST(Mp4Reader, FastStartFileReadsWithoutItsMediaData) {
  const Bytes bytes = read_file(fixture("faststart.mp4"));
  auto whole = probe_bytes(bytes);
  ASSERT_TRUE(whole) << whole.error();
  EXPECT_EQ(*whole.value().width, 160u);
  std::uint64_t read = 0;
  ASSERT_TRUE(probe_container_file(fixture("faststart.mp4"), &read));
  EXPECT_LT(read, bytes.size() / 2);
}

}  // namespace
}  // namespace vm::probe
