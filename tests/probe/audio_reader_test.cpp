/*
 * Tests the audio readers in two ways: read_audio on bytes held in memory, and
 * probe_container_file on fixture files, where the extension picks the reader. The cases cover the
 * playing time and overall bitrate of real files, finding an MPEG stream past tags and junk, and
 * refusing other data named .mp3. They also cover edge cases of hand-built Ogg and MP4 content,
 * the failure text for each malformed kind, and every cut of real files. Small helpers build Ogg
 * pages, Vorbis identification packets and OpusHead packets byte by byte, so each case sets
 * exactly the fields it needs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "byte_builders.h"
#include "media_fixtures.h"
#include "probe/audio_reader.h"
#include "probe/container_probe.h"

namespace vm::probe {
namespace {

using namespace testing;

// Wraps the bytes in a MemorySource, so a case reads from memory with no file on disk.
Result<AudioProperties, AudioFailure> read_bytes(const Bytes& bytes, AudioKind kind) {
  MemorySource source(bytes);
  return read_audio(source, kind);
}

// Turns either outcome into one string, "success" or the failure text for the kind, so a single
// table can compare both.
std::string failure_text(const Bytes& bytes, AudioKind kind) {
  auto r = read_bytes(bytes, kind);
  return r ? std::string("success") : audio_failure_text(kind, r.error());
}

// An Ogg page holding one packet.
Bytes ogg_page(const Bytes& packet, std::uint64_t granule, std::uint32_t serial = 7) {
  // Lacing holds one 255 per full 255-byte segment, then the remainder, which is 0 when the size
  // is a multiple of 255. For example, a 300-byte packet gives {255, 45} and a 255-byte packet
  // gives {255, 0}.
  Bytes lacing;
  std::size_t left = packet.size();
  while (left >= 255) {
    lacing.push_back(255);
    left -= 255;
  }
  lacing.push_back(static_cast<std::uint8_t>(left));
  // Layout: capture pattern, a 0 byte and a 2 byte, 8 bytes of granule at offset 6, 4 of serial at
  // 14, then two more zeroed 4-byte fields and the segment count at 26.
  Bytes header = cat({text("OggS"), Bytes{0, 2}, zeros(8), zeros(4), zeros(4), zeros(4),
                      Bytes{static_cast<std::uint8_t>(lacing.size())}});
  // Granule and serial go in little-endian. For example, granule 20000 (0x4E20) puts 0x20 at
  // offset 6 and 0x4E at 7.
  for (int i = 0; i < 8; ++i) header[6 + i] = (granule >> (8 * i)) & 0xFF;
  for (int i = 0; i < 4; ++i) header[14 + i] = (serial >> (8 * i)) & 0xFF;
  return cat({header, lacing, packet});
}

// The fields add up to 7 + 4 + 1 + 4 + 14 = 30 bytes, the default length, and the rate is
// little-endian. A smaller `length` cuts the packet short, and a larger one pads it with zeros.
Bytes vorbis_id(std::uint32_t rate, std::size_t length = 30) {
  Bytes p = cat({text("\x01vorbis"), zeros(4), Bytes{2},
                 Bytes{std::uint8_t(rate), std::uint8_t(rate >> 8), std::uint8_t(rate >> 16), std::uint8_t(rate >> 24)},
                 zeros(14)});
  p.resize(length);
  return p;
}

Bytes opus_head(std::uint16_t pre_skip, std::size_t length = 19) {
  // Signature, then 1 and 2, pre-skip little-endian and 7 zeros: 19 bytes, so 18 makes the
  // short-header case.
  Bytes p = cat({text("OpusHead"), Bytes{1, 2, std::uint8_t(pre_skip), std::uint8_t(pre_skip >> 8)}, zeros(7)});
  p.resize(length);
  return p;
}

TEST(AudioReader, RealFilesGiveTheirPlayingTimeAndOverallBitrate) {
  struct Case {
    const char* name;
    double duration;  // as ffprobe reports it, to the millisecond
  };
  const Case cases[] = {{"cbr.mp3", 2.037},   {"xing.mp3", 2.037}, {"mono22k.mp3", 2.064}, {"vbr8k.mp3", 2.16},
                        {"id3v1.mp3", 2.037}, {"bare.mp3", 2.037}, {"layer2.mp3", 2.011},  {"tone.m4a", 2.0},
                        {"tone.wav", 2.0},    {"tone.ogg", 2.0},   {"tone.opus", 2.0},     {"tone.flac", 2.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = fixture(c.name);
    auto r = probe_container_file(path);
    ASSERT_TRUE(r) << r.error();
    // The reader may differ from the reference durations by up to 30 ms.
    EXPECT_NEAR(*r.value().duration, c.duration, 0.03);
    EXPECT_FALSE(r.value().width);
    EXPECT_FALSE(r.value().height);
    // Whole-file bits per millisecond, in kilobits, times 1000.
    const auto bytes = std::filesystem::file_size(path);
    // The bitrate is whole-file bits divided by rounded milliseconds, then times 1000, so it is
    // cut to whole kilobits. For example, 40000 bytes over 2037 ms gives 320000 / 2037 = 157,
    // which becomes 157000.
    const auto millis = static_cast<std::uint64_t>(std::llround(*r.value().duration * 1000));
    EXPECT_EQ(*r.value().bitrate, bytes * 8 / millis * 1000);
  }
}

// The end of the ID3v2 tag at the start of an ffmpeg-made file.
std::size_t id3v2_end(const Bytes& b) {
  // Returns 0 when no ID3v2 tag leads the file. Otherwise the size is four 7-bit bytes plus the
  // 10-byte header, so size bytes 0,0,1,0 give 128 + 10 = 138.
  if (b.size() < 10 || b[0] != 'I' || b[1] != 'D' || b[2] != '3') return 0;
  return 10 + ((std::size_t{b[6]} << 21) | (std::size_t{b[7]} << 14) | (std::size_t{b[8]} << 7) | b[9]);
}

std::uint64_t mpeg_millis(const Bytes& bytes) {
  auto r = read_bytes(bytes, AudioKind::kMpeg);
  EXPECT_TRUE(r);
  // Still returns 0 on failure, so a later comparison fails instead of calling value() on an
  // error.
  return r ? r.value().millis : 0;
}

TEST(AudioReader, Mp3StreamIsFoundPastTagsAndJunk) {
  // Junk as real files carry it between the tags and the first frame: stray
  // sync bytes, a frame header whose next frame does not follow, zeros.
  Bytes junk = cat({text("junk \xFF\xFB\x90\x64 not a frame"), Bytes{0xFF, 0xFB, 0x90, 0x64}, zeros(600),
                    Bytes{0xFF, 0xE0, 0xFF, 0xFF, 0xFF, 0xF3}, zeros(2000)});
  for (const char* name : {"cbr.mp3", "xing.mp3", "bare.mp3", "mono22k.mp3", "layer2.mp3"}) {
    SCOPED_TRACE(name);
    const Bytes bytes = read_file(fixture(name));
    const std::uint64_t millis = mpeg_millis(bytes);
    // The fixture must read to over 2 s on its own, or the comparison with junk would prove
    // nothing.
    ASSERT_GT(millis, 2000u);
    const auto tags = static_cast<std::ptrdiff_t>(id3v2_end(bytes));
    // The junk goes right after the ID3v2 tag, or at byte 0 when tags is 0.
    Bytes with_junk = cat({Bytes(bytes.begin(), bytes.begin() + tags), junk, Bytes(bytes.begin() + tags, bytes.end())});
    // The junk is not audio: the playing time stays the same.
    EXPECT_EQ(mpeg_millis(with_junk), millis);
  }
  // A VBRI header (which ffmpeg does not write) in the first frame of a file
  // at a constant bitrate: 100 frames of 1152 samples at 44.1 kHz.
  Bytes vbri = read_file(fixture("bare.mp3"));
  ASSERT_GT(vbri.size(), 100u);
  ASSERT_EQ(vbri[0], 0xFF);
  // Big-endian fields: 1, 0 and 75 in two bytes each, the file size in four bytes, and the frame
  // count of 100 in four.
  const Bytes header = cat({text("VBRI"), be(1, 2), be(0, 2), be(75, 2), be(vbri.size(), 4), be(100, 4)});
  // The asserts above make sure the first frame starts at byte 0, so offset 36 lies inside it.
  std::copy(header.begin(), header.end(), vbri.begin() + 36);
  // The time follows the header's frame count and not the file length: 115200000 / 44100 = 2612 ms
  // in integer division.
  EXPECT_EQ(mpeg_millis(vbri), 100u * 1152 * 1000 / 44100);
}

TEST(AudioReader, OtherFormatsNamedMp3FailWithTheMpegText) {
  TempDir dir;
  std::vector<std::pair<std::string, Bytes>> files;
  // Each file is written as named.mp3, so the MPEG reader reads valid files of other kinds too,
  // and every one must fail with the MPEG text.
  for (const char* name :
       {"clip.mp4", "faststart.mp4", "clip.mov", "clip.mkv", "clip.webm", "live.webm", "tone.m4a", "tone.wav",
        "tone.ogg", "tone.opus", "tone.flac", "mp3audio.mp4", "mp3audio.mkv", "mp3audio.wav"}) {
    files.emplace_back(name, read_file(fixture(name)));
  }
  // Random bytes, bare and after an ID3v2 tag.
  std::mt19937 random(16);
  for (int i = 0; i < 8; ++i) {
    Bytes noise(64 * 1024 + static_cast<std::size_t>(i) * 999);
    for (std::uint8_t& b : noise) b = static_cast<std::uint8_t>(random());
    files.emplace_back("noise " + std::to_string(i), noise);
    // This tag's size bytes 0,0,0,10 make it span 20 bytes; the ten zeros fill it, and the noise
    // follows directly.
    files.emplace_back("noise after a tag " + std::to_string(i),
                       cat({text("ID3"), Bytes{4, 0, 0, 0, 0, 0, 10}, zeros(10), noise}));
  }
  // Free-format frame headers (no bitrate, so no length to follow) over and over.
  Bytes free_format;
  // 500 copies of a 4-byte header plus 60 zeros make 32000 bytes.
  for (int i = 0; i < 500; ++i) free_format = cat({free_format, Bytes{0xFF, 0xFB, 0x00, 0x44}, zeros(60)});
  files.emplace_back("free format headers", free_format);
  // A single valid frame header followed by something else.
  files.emplace_back("one header", cat({Bytes{0xFF, 0xFB, 0x90, 0x64}, zeros(4000)}));
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    const std::string path = dir.file("named.mp3");
    write_file(path, bytes);
    auto r = probe_container_file(path);
    // The streamed text is only evaluated when r succeeded, so value() is valid there.
    ASSERT_FALSE(r) << serialize_probe_result(r.value());
    EXPECT_EQ(r.error(), "failed to parse Mpeg file");
  }
}

TEST(AudioReader, ContentDetails) {
  // Ogg Vorbis at 8000 Hz whose last page says 20000 samples: 2.5 s.
  const Bytes vorbis = cat({ogg_page(vorbis_id(8000), 0), ogg_page(zeros(50), 20000)});
  // The last page's granule, 20000, over the 8000 Hz rate gives 2.5 s.
  auto v = read_bytes(vorbis, AudioKind::kVorbis);
  ASSERT_TRUE(v);
  EXPECT_EQ(v.value().millis, 2500u);
  // Bits over milliseconds equals kilobits per second, taken over every byte of the file, headers
  // included.
  EXPECT_EQ(*v.value().overall_kbps, vorbis.size() * 8 / 2500);
  // Opus counts 48 kHz samples after its pre-skip; other streams' pages do not count.
  const Bytes opus = cat({ogg_page(opus_head(312), 0), ogg_page(zeros(10), 48312), ogg_page(zeros(10), 999999, 8)});
  // (48312 - 312 pre-skip) / 48000 = 1 s. The page with serial 8 and granule 999999 belongs to
  // another stream and is skipped.
  auto o = read_bytes(opus, AudioKind::kOpus);
  ASSERT_TRUE(o);
  EXPECT_EQ(o.value().millis, 1000u);
  // A file with headers only: playing time 0 and a bitrate of 0, not a failure.
  auto empty = read_bytes(ogg_page(vorbis_id(44100), 0), AudioKind::kVorbis);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty.value().millis, 0u);
  EXPECT_EQ(*empty.value().overall_kbps, 0u);
  // MP4 audio with no playing time reports no overall bitrate.
  auto m4a = read_bytes(cat({ftyp(), box("moov", mvhd(1000, 0))}), AudioKind::kMp4);
  ASSERT_TRUE(m4a);
  EXPECT_FALSE(m4a.value().overall_kbps);
}

TEST(AudioReader, MalformedFilesNameTheirKind) {
  Bytes flac = read_file(fixture("tone.flac"));
  // The first 20 bytes of a real FLAC file.
  Bytes flac_cut(flac.begin(), flac.begin() + 20);
  Bytes wav = read_file(fixture("tone.wav"));
  // RIFF and WAVE tags with only a 4-byte data chunk and no fmt chunk.
  Bytes wav_no_fmt = cat({text("RIFF"), zeros(4), text("WAVE"), text("data"), Bytes{4, 0, 0, 0}, zeros(4)});
  struct Case {
    const char* name;
    Bytes bytes;
    AudioKind kind;
    std::string text;
  };
  // Most failures name the kind. The short Vorbis and Opus headers are the exceptions: they give
  // the plain "failed to parse file".
  const Case cases[] = {
      {"mp3 of zeros", zeros(4000), AudioKind::kMpeg, "failed to parse Mpeg file"},
      {"empty mp3", {}, AudioKind::kMpeg, "failed to parse Mpeg file"},
      {"mp3 with only a tag", cat({text("ID3"), Bytes{4, 0, 0, 0, 0, 0, 10}, zeros(10)}), AudioKind::kMpeg,
       "failed to parse Mpeg file"},
      {"m4a without moov", ftyp(), AudioKind::kMp4, "failed to parse Mp4 file"},
      {"wav with wrong magic", text("RIFX....WAVE"), AudioKind::kWav, "failed to parse Wav file"},
      {"wav cut in its header", Bytes(wav.begin(), wav.begin() + 30), AudioKind::kWav, "failed to parse Wav file"},
      {"wav without fmt", wav_no_fmt, AudioKind::kWav, "failed to parse Wav file"},
      {"flac with wrong magic", text("fLaX0000000000000000000000000000000000000000"), AudioKind::kFlac,
       "failed to parse Flac file"},
      {"flac cut short", flac_cut, AudioKind::kFlac, "failed to parse Flac file"},
      {"ogg not Ogg", text("OggX000000000000000000000000000"), AudioKind::kVorbis, "failed to parse Vorbis file"},
      {"opus in an .ogg", ogg_page(opus_head(0), 0), AudioKind::kVorbis, "failed to parse Vorbis file"},
      {"vorbis in an .opus", ogg_page(vorbis_id(44100), 0), AudioKind::kOpus, "failed to parse Opus file"},
      {"short vorbis header", ogg_page(vorbis_id(44100, 27), 0), AudioKind::kVorbis, "failed to parse file"},
      {"short opus header", ogg_page(opus_head(0, 18), 0), AudioKind::kOpus, "failed to parse file"},
      {"vorbis rate 0", ogg_page(vorbis_id(0), 0), AudioKind::kVorbis, "failed to parse Vorbis file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure_text(c.bytes, c.kind), c.text);
  }
}

TEST(AudioReader, EveryCutOfARealFile) {
  const std::pair<const char*, AudioKind> files[] = {{"cbr.mp3", AudioKind::kMpeg},    {"xing.mp3", AudioKind::kMpeg},
                                                     {"tone.m4a", AudioKind::kMp4},    {"tone.wav", AudioKind::kWav},
                                                     {"tone.ogg", AudioKind::kVorbis}, {"tone.opus", AudioKind::kOpus},
                                                     {"tone.flac", AudioKind::kFlac}};
  for (const auto& [name, kind] : files) {
    const Bytes bytes = read_file(fixture(name));
    auto whole = read_bytes(bytes, kind);
    ASSERT_TRUE(whole) << name;
    // The text for a default AudioFailure is what each failing cut must match.
    const std::string failure = audio_failure_text(kind, AudioFailure{});
    // The step is 1 + size / 83, giving about 83 cuts. A 40000-byte file steps by 482 (0, 482,
    // 964, …); cut 0 is tried and the full size is not.
    for (std::size_t cut = 0; cut < bytes.size(); cut += 1 + bytes.size() / 83) {
      SCOPED_TRACE(std::string(name) + " cut at " + std::to_string(cut));
      auto r = read_bytes(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)), kind);
      if (!r) {
        EXPECT_EQ(audio_failure_text(kind, r.error()), failure);
        continue;
      }
      // What is left plays no longer than the whole file, and the overall
      // bitrate is over what is left.
      const AudioProperties& p = r.value();
      EXPECT_LE(p.millis, whole.value().millis);
      // MP4 with no playing time has no bitrate, as ContentDetails shows. The other kinds report
      // 0.
      if (kind == AudioKind::kMp4 && p.millis == 0) {
        EXPECT_FALSE(p.overall_kbps);
      } else {
        ASSERT_TRUE(p.overall_kbps);
        // The bitrate is taken over the cut length, cut * 8 / millis, with 0 when nothing plays.
        EXPECT_EQ(*p.overall_kbps, p.millis == 0 ? 0u : cut * 8 / p.millis);
      }
    }
  }
}

}  // namespace
}  // namespace vm::probe
