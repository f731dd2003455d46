/*
 * Tests probe_container_file and probe_media on real fixtures and on crafted paths, and the exact
 * JSON from serialize_probe_result and serialize_audio_tracks. The cases check frame size,
 * duration and bitrate of real videos, and that the extension alone picks the reader, whatever its
 * case. They check the lower-cased extension in the text for unsupported ones, and the error text
 * for missing files, folders, FIFOs, devices and paths with a NUL byte.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <limits>

#include "core/os_error.h"
#include "media_fixtures.h"
#include "probe/container_probe.h"
#include "probe/probe_commands.h"

namespace vm::probe {
namespace {

using namespace testing;
namespace fs = std::filesystem;

TEST(ProbeMedia, RealVideoFiles) {
  struct Case {
    const char* name;
    std::optional<double> duration;
  };
  // Durations as ffprobe reports them (to the millisecond for Matroska).
  const Case cases[] = {{"clip.mp4", 2.0},     {"faststart.mp4", 2.0},     {"clip.mov", 2.0},
                        {"hevc.mp4", 2.0},     {"clip.mkv", 2.023},        {"clip.webm", 2.008},
                        {"tracks.mkv", 2.023}, {"live.webm", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = fixture(c.name);
    auto r = probe_container_file(path);
    ASSERT_TRUE(r) << r.error();
    const ProbeResult& p = r.value();
    EXPECT_EQ(p.width, 160u);
    EXPECT_EQ(p.height, 120u);
    if (!c.duration) {
      EXPECT_FALSE(p.duration);  // a live stream has no length
      EXPECT_FALSE(p.bitrate);
      continue;
    }
    ASSERT_TRUE(p.duration);
    EXPECT_NEAR(*p.duration, *c.duration, 0.0015);
    // The bitrate is file bits over seconds, truncated: 50000 bytes over 2.0 s gives 200000.
    EXPECT_EQ(*p.bitrate, static_cast<std::uint64_t>(static_cast<double>(fs::file_size(path)) * 8.0 / *p.duration));
  }
}

TEST(ProbeMedia, ExtensionChoosesTheReader) {
  TempDir dir;
  const std::string mp4 = read_file(fixture("clip.mp4")).size() > 0 ? fixture("clip.mp4") : "";
  // Upper case, extra dots and .m4v all reach the MP4 video reader.
  for (const char* name : {"Take 1.MP4", "a.b.MOV", "x.m4v"}) {
    fs::copy_file(mp4, dir.file(name));
    auto r = probe_container_file(dir.file(name));
    ASSERT_TRUE(r) << name << ": " << r.error();
    EXPECT_EQ(r.value().width, 160u) << name;
  }
  // An MP4 named .m4a is read as audio: no frame size.
  fs::copy_file(mp4, dir.file("video.m4a"));
  auto audio = probe_container_file(dir.file("video.m4a"));
  ASSERT_TRUE(audio) << audio.error();
  EXPECT_FALSE(audio.value().width);
  // Upper-case FLAC is FLAC, and its failures name the kind.
  write_text(dir.file("BAD.FLAC"), "not flac at all");
  EXPECT_EQ(probe_container_file(dir.file("BAD.FLAC")).error(), "failed to parse Flac file");
  // An Opus file named .ogg is read as Vorbis.
  fs::copy_file(fixture("tone.opus"), dir.file("opus.ogg"));
  EXPECT_EQ(probe_container_file(dir.file("opus.ogg")).error(), "failed to parse Vorbis file");
}

TEST(ProbeMedia, UnsupportedExtensionsAreRefusedWithoutTouchingTheFile) {
  // Only the last component's last extension counts, lower-cased, non-ASCII letters included. A
  // leading-dot name, a trailing dot and ".." have no extension and give ".".
  const std::pair<const char*, const char*> cases[] = {
      {"/nowhere/clip", "unsupported container: ."},
      {"/nowhere/.mp4", "unsupported container: ."},
      {"/nowhere/clip.", "unsupported container: ."},
      {"/nowhere/..", "unsupported container: ."},
      {"", "unsupported container: ."},
      {"/nowhere/clip.MKV2", "unsupported container: .mkv2"},
      {"/nowhere/clip.mpeg", "unsupported container: .mpeg"},
      {"/nowhere/clip.AVI", "unsupported container: .avi"},
      {"/nowhere/clip.ÄVI", "unsupported container: .ävi"},
      {"/nowhere/dir.mp4/clip", "unsupported container: ."},
      {"relative/clip.tar.GZ", "unsupported container: .gz"},
  };
  for (const auto& [path, text] : cases) {
    auto r = probe_media(path);
    ASSERT_FALSE(r) << path;
    EXPECT_EQ(r.error(), text) << path;
  }
}

// MP4 and Matroska open failures give the OS error text, while the audio kinds give "failed to
// parse file" for the same cases.
TEST(ProbeMedia, OpenFailures) {
  TempDir dir;
  fs::create_directory(dir.file("folder.mp4"));
  fs::create_directory(dir.file("folder.mkv"));
  fs::create_directory(dir.file("folder.mp3"));
  ASSERT_EQ(::mkfifo(dir.file("fifo.mp4").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(dir.file("fifo.webm").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(dir.file("fifo.ogg").c_str(), 0600), 0);
  // The symlink is followed: a device behind it is refused, while link.mkv, pointing at a real
  // file, probes normally.
  fs::create_symlink("/dev/zero", dir.file("device.mov"));
  fs::create_symlink(fixture("clip.mkv"), dir.file("link.mkv"));
  const std::pair<std::string, std::string> cases[] = {
      {dir.file("missing.mp4"), os_error_text(ENOENT)},
      {dir.file("missing.mkv"), os_error_text(ENOENT)},
      {dir.file("missing.mp3"), "failed to parse file"},
      {dir.file("folder.mp4"), os_error_text(EISDIR)},
      {dir.file("folder.mkv"), os_error_text(EISDIR)},
      {dir.file("folder.mp3"), "failed to parse file"},
      // A FIFO would block an open for reading for ever.
      {dir.file("fifo.mp4"), "not a regular file"},
      {dir.file("fifo.webm"), "not a regular file"},
      {dir.file("fifo.ogg"), "failed to parse file"},
      {dir.file("device.mov"), "not a regular file"},
      {dir.file(std::string("nul\0byte.mp4", 12)), os_error_text(EINVAL)},
  };
  for (const auto& [path, text] : cases) {
    auto r = probe_media(path);
    ASSERT_FALSE(r) << path;
    EXPECT_EQ(r.error(), text) << path;
  }
  auto linked = probe_media(dir.file("link.mkv"));
  ASSERT_TRUE(linked) << linked.error();
}

TEST(ProbeResultJson, ExactForm) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // NaN and both infinities give null. Whole doubles keep ".0", 1.6680000000000001 prints in full,
  // and the largest 32- and 64-bit integers print exactly.
  const std::pair<ProbeResult, const char*> cases[] = {
      {{}, R"({"duration":null,"width":null,"height":null,"bitrate":null})"},
      {{3.0, 1920, 1080, 5000000}, R"({"duration":3.0,"width":1920,"height":1080,"bitrate":5000000})"},
      {{0.0, 0, 0, 0}, R"({"duration":0.0,"width":0,"height":0,"bitrate":0})"},
      {{nan, 1, std::nullopt, 2}, R"({"duration":null,"width":1,"height":null,"bitrate":2})"},
      {{inf, std::nullopt, 5, std::nullopt}, R"({"duration":null,"width":null,"height":5,"bitrate":null})"},
      {{-inf, std::nullopt, std::nullopt, std::nullopt},
       R"({"duration":null,"width":null,"height":null,"bitrate":null})"},
      {{-1.5, 4294967295u, 4294967295u, 18446744073709551615ull},
       R"({"duration":-1.5,"width":4294967295,"height":4294967295,"bitrate":18446744073709551615})"},
      {{1.6680000000000001, std::nullopt, std::nullopt, std::nullopt},
       R"({"duration":1.6680000000000001,"width":null,"height":null,"bitrate":null})"},
      {{0.001, std::nullopt, std::nullopt, std::nullopt},
       R"({"duration":0.001,"width":null,"height":null,"bitrate":null})"},
  };
  for (const auto& [result, text] : cases) EXPECT_EQ(serialize_probe_result(result), text);
}

TEST(ProbeResultJson, AudioTracks) {
  EXPECT_EQ(serialize_audio_tracks({}), "[]");
  // A missing name writes null and an empty name writes "". The quote and newline are escaped,
  // while "</script>" and U+2028 pass through unchanged.
  EXPECT_EQ(serialize_audio_tracks({{1, "English"}, {2, std::nullopt}, {3, ""}, {4, "\"q\"\n</script>\u2028"}}),
            "[{\"index\":1,\"name\":\"English\"},{\"index\":2,\"name\":null},{\"index\":3,\"name\":\"\"},"
            "{\"index\":4,\"name\":\"\\\"q\\\"\\n</script>\u2028\"}]");
}

}  // namespace
}  // namespace vm::probe
