/*
 * Tests path keys, file stamps and the two probe caches, using a fake ffprobe whose script body a
 * test can swap and whose run count shows whether a call hit the cache. An entry is keyed by the
 * path compared after slash and "." clean-up. It stays valid while the file's length and
 * whole-millisecond modification time match. Failed probes and paths without a stamp are not
 * stored.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "fake_ffprobe.h"
#include "media_fixtures.h"
#include "probe/ffprobe_runner.h"
#include "probe/ffprobe_throttle.h"
#include "probe/probe_caches.h"
#include "probe/probe_commands.h"

namespace vm::probe {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// UTIME_OMIT leaves the access time alone, so only the modification time changes. A failed ASSERT
// here ends only this helper, not the calling test.
void set_mtime(const std::string& path, std::int64_t seconds, long nanoseconds) {
  const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), nanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(PathKey, ComparedAsPaths) {
  // Repeated slashes, "." parts and a trailing slash make no difference. Letter case, "..", a
  // leading "./", a leading "/" and a backslash each give another key, since ".." is compared as
  // text rather than resolved.
  const std::pair<const char*, const char*> same[] = {
      {"/clips/a.mp4", "/clips//a.mp4"},
      {"/clips/a.mp4", "/clips/./a.mp4"},
      {"/clips/a.mp4", "//clips/a.mp4/"},
      {"clips/a.mp4", "clips/./a.mp4"},
      {"./a.mp4", ".//a.mp4"},
      {"/", "//"},
  };
  for (const auto& [a, b] : same) EXPECT_EQ(path_key(a), path_key(b)) << a << " " << b;
  const std::pair<const char*, const char*> different[] = {
      {"/clips/a.mp4", "/Clips/a.mp4"},
      {"/clips/a.mp4", "/clips/../clips/a.mp4"},
      {"./a.mp4", "a.mp4"},
      {"/a.mp4", "a.mp4"},
      {"/clips/a\\b.mp4", "/clips/a/b.mp4"},
  };
  for (const auto& [a, b] : different) EXPECT_NE(path_key(a), path_key(b)) << a << " " << b;
}

TEST(FileStampTest, LengthAndTruncatedMilliseconds) {
  TempDir dir;
  const std::string file = dir.file("a.mp4");
  write_text(file, "12345");
  // 1 s plus 999,999,999 ns gives 1999 ms: the nanoseconds are truncated, not rounded up to 2000.
  set_mtime(file, 1, 999999999);
  EXPECT_EQ(file_stamp(file), (FileStamp{5, 1999}));
  set_mtime(file, 0, 0);
  EXPECT_EQ(file_stamp(file), (FileStamp{5, 0}));
  // A time before 1970 keeps the length but has no millisecond value.
  set_mtime(file, -10, 0);
  EXPECT_EQ(file_stamp(file), (FileStamp{5, std::nullopt}));
  fs::create_symlink(file, dir.file("link.mp4"));
  EXPECT_EQ(file_stamp(dir.file("link.mp4")), (FileStamp{5, std::nullopt}));  // the link is followed
  EXPECT_TRUE(file_stamp(dir.path().string()));                               // a folder gets one too
  EXPECT_FALSE(file_stamp(dir.file("missing.mp4")));
  // A path with an embedded NUL (length 6) gets no stamp.
  EXPECT_FALSE(file_stamp(std::string("/tmp\0x", 6)));
}

class CacheTest : public ::testing::Test {
 protected:
  // Each test starts from a 5-byte file at a fixed time, probed through fake_, which runs
  // kReportBody until a test changes it.
  void SetUp() override {
    file_ = dir_.file("clip.mp4");
    write_text(file_, "first");
    set_mtime(file_, 1700000000, 0);
  }
  TempDir dir_;
  std::string file_;
  FakeFfprobe fake_{kReportBody};
};

constexpr const char* kAnswer = R"({"duration":2.5,"width":640,"height":480,"bitrate":1000})";

TEST_F(CacheTest, UnchangedFileIsAnsweredFromMemory) {
  MediaProbeCache cache;
  EXPECT_EQ(probe_media_ffprobe(cache, file_).value(), kAnswer);
  fake_.set_body(R"(printf '{"streams":[{"width":1}]}')");  // a later run would answer otherwise
  EXPECT_EQ(probe_media_ffprobe(cache, file_).value(), kAnswer);
  // Extra slashes and "./" produce the same key, so this call is a hit too.
  EXPECT_EQ(probe_media_ffprobe(cache, dir_.path().string() + "//./clip.mp4").value(), kAnswer);
  EXPECT_EQ(fake_.runs(), 1);
  // Content changed but length and millisecond kept: still the stored answer.
  write_text(file_, "Fir$t");
  set_mtime(file_, 1700000000, 500);
  EXPECT_EQ(probe_media_ffprobe(cache, file_).value(), kAnswer);
  EXPECT_EQ(fake_.runs(), 1);
}

TEST_F(CacheTest, ChangedLengthOrTimeMisses) {
  MediaProbeCache cache;
  ASSERT_TRUE(probe_media_ffprobe(cache, file_));
  // 10 bytes instead of 5 at the same time is a miss.
  write_text(file_, "longer now");
  set_mtime(file_, 1700000000, 0);
  ASSERT_TRUE(probe_media_ffprobe(cache, file_));
  EXPECT_EQ(fake_.runs(), 2);
  // Same length but one second later is a miss, and the new entry replaces the old, so the size
  // stays 1.
  set_mtime(file_, 1700000001, 0);
  ASSERT_TRUE(probe_media_ffprobe(cache, file_));
  EXPECT_EQ(fake_.runs(), 3);
  ASSERT_TRUE(probe_media_ffprobe(cache, file_));
  EXPECT_EQ(fake_.runs(), 3);
  EXPECT_EQ(cache.size(), 1u);
}

TEST_F(CacheTest, FailuresAndStamplessPathsAreNeverStored) {
  MediaProbeCache cache;
  // Neither the error exit nor output lacking usable metadata is stored, so the third call runs
  // the fake again.
  fake_.set_body("printf 'bad file\\n' >&2; exit 1");
  EXPECT_EQ(probe_media_ffprobe(cache, file_).error(), "bad file\n");
  fake_.set_body("printf '[]'");
  EXPECT_EQ(probe_media_ffprobe(cache, file_).error(), "ffprobe returned no usable metadata");
  fake_.set_body(kReportBody);
  ASSERT_TRUE(probe_media_ffprobe(cache, file_));
  EXPECT_EQ(fake_.runs(), 3);
  // A path without a stamp is probed every time and never stored.
  ASSERT_TRUE(probe_media_ffprobe(cache, dir_.file("missing.mp4")));
  ASSERT_TRUE(probe_media_ffprobe(cache, dir_.file("missing.mp4")));
  // The fake answers even for a missing file, so these calls succeed yet run each time.
  EXPECT_EQ(fake_.runs(), 5);
  EXPECT_EQ(cache.size(), 1u);
}

TEST_F(CacheTest, DeletedFileKeepsItsEntryUntilItComesBack) {
  MediaProbeCache cache;
  ASSERT_TRUE(probe_media_ffprobe(cache, file_));
  fs::rename(file_, dir_.file("aside"));
  fake_.set_body("printf 'gone\\n' >&2; exit 1");
  // The failure while the file is away leaves the stored entry in place, so after the rename back
  // the unchanged stamp hits.
  EXPECT_EQ(probe_media_ffprobe(cache, file_).error(), "gone\n");
  fs::rename(dir_.file("aside"), file_);
  EXPECT_EQ(probe_media_ffprobe(cache, file_).value(), kAnswer);
  EXPECT_EQ(fake_.runs(), 2);
}

// A stamp with no millisecond value still matches itself, so the second call is a hit.
TEST_F(CacheTest, TimeBefore1970StillHits) {
  set_mtime(file_, -1000, 0);
  MediaProbeCache cache;
  ASSERT_TRUE(probe_media_ffprobe(cache, file_));
  ASSERT_TRUE(probe_media_ffprobe(cache, file_));
  EXPECT_EQ(fake_.runs(), 1);
}

TEST_F(CacheTest, LetterCaseMakesAnotherKey) {
  fs::create_directory(dir_.file("Sub"));
  // sub is a link to Sub, so both paths name one file yet are stored under two keys.
  fs::create_symlink(dir_.file("Sub"), dir_.file("sub"));
  write_text(dir_.file("Sub/a.mp4"), "x");
  MediaProbeCache cache;
  ASSERT_TRUE(probe_media_ffprobe(cache, dir_.file("Sub/a.mp4")));
  ASSERT_TRUE(probe_media_ffprobe(cache, dir_.file("sub/a.mp4")));
  EXPECT_EQ(fake_.runs(), 2);
  EXPECT_EQ(cache.size(), 2u);
}

TEST_F(CacheTest, ConcurrentMissesBothRunAndLeaveOneEntry) {
  // The 0.2 s delay lets both threads miss before either stores; neither waits for the other's
  // probe, and the second store still leaves one entry.
  fake_.set_body(std::string("sleep 0.2; ") + kReportBody);
  MediaProbeCache cache;
  std::thread a([&] { EXPECT_TRUE(probe_media_ffprobe(cache, file_)); });
  std::thread b([&] { EXPECT_TRUE(probe_media_ffprobe(cache, file_)); });
  a.join();
  b.join();
  EXPECT_EQ(fake_.runs(), 2);
  EXPECT_EQ(cache.size(), 1u);
}

TEST_F(CacheTest, AudioNamesIncludingAnEmptyListAreStored) {
  AudioNameCache cache;
  // An empty stream list is a stored success, not a miss.
  fake_.set_body(R"(printf '{"streams":[]}')");
  EXPECT_EQ(audio_track_names(cache, file_).value(), "[]");
  EXPECT_EQ(audio_track_names(cache, file_).value(), "[]");
  EXPECT_EQ(fake_.runs(), 1);
  write_text(file_, "changed!");
  fake_.set_body(R"(printf '{"streams":[{"index":1,"tags":{"title":"Director"}},{"index":2}]}')");
  // A stream with no title tag gets a null name.
  EXPECT_EQ(audio_track_names(cache, file_).value(), R"([{"index":1,"name":"Director"},{"index":2,"name":null}])");
  EXPECT_EQ(audio_track_names(cache, file_).value(), R"([{"index":1,"name":"Director"},{"index":2,"name":null}])");
  EXPECT_EQ(fake_.runs(), 2);
  fake_.set_body("exit 1");
  write_text(file_, "changed again");
  // A failed run with no stderr gives an empty error text, and the cache still holds one entry.
  EXPECT_EQ(audio_track_names(cache, file_).error(), "");
  EXPECT_EQ(cache.size(), 1u);
}

}  // namespace
}  // namespace vm::probe
