/*
 * Checks list_dir_files, which lists a folder's regular files as FileEntry values (name, size,
 * modified and created milliseconds, read-only flag), and serialize_file_entries, which writes
 * them as compact JSON. The tests build folders holding links, pipes, sockets, sparse files and
 * set times, then compare the listing by name because its order is not checked. The last tests run
 * two listings at once. They also make the dispatcher's stat_dir command fail in the middle of a
 * read through a global entry-read hook, then check that the call is answered with a task failure
 * and that a later listing still works.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "call_recorder.h"
#include "commands/dispatcher.h"
#include "commands/stat_dir.h"
#include "core/system_time.h"
#include "probe/ffprobe_throttle.h"
#include "temp_dir.h"

namespace vm {
namespace {

using testing::TempDir;

// A clipboard that accepts every request and does nothing; CommandServices needs one to be built.
class NoClipboard : public ClipboardWriter {
 public:
  Result<void> set_files(const std::vector<std::string>&) override { return {}; }
};

// Indexes entries by name; if a name repeats, the last entry wins.
std::map<std::string, FileEntry> by_name(const std::vector<FileEntry>& entries) {
  std::map<std::string, FileEntry> map;
  for (const FileEntry& e : entries) map[e.name] = e;
  return map;
}

// Sets the access and modification times to the same value; flags 0 follows a link to its target.
// An ASSERT here ends only this helper, not the calling test.
void set_mtime(const std::string& path, std::int64_t seconds, long nanoseconds) {
  const struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << std::strerror(errno);
}

TEST(SystemTimeToMillis, TruncatesAndDropsTimesBefore1970) {
  struct Case {
    SystemTime time;
    std::optional<std::uint64_t> millis;
  };
  // Milliseconds are seconds times 1000 plus nanoseconds divided by a million, truncated: {1,
  // 999'999'999} gives 1000 + 999 = 1999, and 999'999 ns alone gives 0. A negative second count
  // gives no value, even when its nanoseconds bring the time close to zero. The INT64_MAX / 1000
  // row checks a value near the top of the range.
  const Case cases[] = {
      {{0, 0}, 0},
      {{0, 999'999}, 0},
      {{0, 1'000'000}, 1},
      {{1, 999'999'999}, 1999},
      {{-1, 999'999'999}, std::nullopt},
      {{-86400, 0}, std::nullopt},
      {{1'700'000'000, 123'456'789}, 1'700'000'000'123},
      {{INT64_MAX / 1000, 0}, static_cast<std::uint64_t>(INT64_MAX / 1000) * 1000},
  };
  for (const Case& c : cases) EXPECT_EQ(system_time_to_millis(c.time), c.millis) << c.time.seconds;
  // The Result overload gives no value for a failed time and converts a good one: {2, 5'000'000}
  // gives 2005.
  EXPECT_EQ(system_time_to_millis(Result<SystemTime>(fail("unreadable"))), std::nullopt);
  EXPECT_EQ(system_time_to_millis(Result<SystemTime>(SystemTime{2, 5'000'000})), 2005u);
}

TEST(StatDir, ListsRegularFilesOnly) {
  TempDir dir;
  const std::string clip = dir.write("clip.mp4", "12345");
  dir.write("sub/inner.mp4");
  // Links to a file, to a folder and to nowhere, a FIFO and a socket are all made so the test can
  // show the listing keeps none of them. Only clip.mp4, .hidden and the backslash name are regular
  // files.
  ASSERT_EQ(::symlink(clip.c_str(), (dir / "link-to-file.mp4").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "sub").c_str(), (dir / "link-to-dir").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", (dir / "dangling").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  struct sockaddr_un address {};
  address.sun_family = AF_UNIX;
  const std::string socket_path = dir / "sock";
  // sun_path is a fixed-size array, so the path and its terminating NUL must fit before strcpy.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socket_path.c_str());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  dir.write(".hidden");
  dir.write("back\\slash name.mkv");

  const Result<std::vector<FileEntry>> listed = list_dir_files(dir.path());
  ::close(sock);
  ASSERT_TRUE(listed.ok()) << listed.error();
  const auto entries = by_name(listed.value());
  // Three entries: links are not followed, and neither the subfolder nor the file inside it is
  // listed.
  EXPECT_EQ(entries.size(), 3u);
  ASSERT_TRUE(entries.count("clip.mp4"));
  EXPECT_TRUE(entries.count(".hidden"));
  EXPECT_TRUE(entries.count("back\\slash name.mkv"));
  EXPECT_EQ(entries.at("clip.mp4").size, 5u);
}

TEST(StatDir, FolderOfFoldersAndEmptyFolderGiveEmptyLists) {
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "a").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((dir / "b").c_str(), 0700), 0);
  const Result<std::vector<FileEntry>> listed = list_dir_files(dir.path());
  ASSERT_TRUE(listed.ok());
  EXPECT_TRUE(listed.value().empty());
  // An empty listing serializes as "[]".
  EXPECT_EQ(serialize_file_entries(listed.value()), "[]");
}

TEST(StatDir, ReadOnlyFollowsTheWriteBits) {
  TempDir dir;
  // Read-only holds only when no write bit is set for owner, group or others. 0444 and 0000 are
  // read-only; 0464, 0446 and 0200 each keep one write bit and are not.
  const std::pair<const char*, mode_t> modes[] = {{"rw", 0644},      {"r", 0444},       {"none", 0000},
                                                  {"group-w", 0464}, {"other-w", 0446}, {"owner-w-only", 0200}};
  for (const auto& [name, mode] : modes) ASSERT_EQ(::chmod(dir.write(name).c_str(), mode), 0);
  const auto entries = by_name(list_dir_files(dir.path()).value());
  EXPECT_FALSE(entries.at("rw").readonly);
  EXPECT_TRUE(entries.at("r").readonly);
  EXPECT_TRUE(entries.at("none").readonly);
  EXPECT_FALSE(entries.at("group-w").readonly);
  EXPECT_FALSE(entries.at("other-w").readonly);
  EXPECT_FALSE(entries.at("owner-w-only").readonly);
}

TEST(StatDir, SizesAndTimes) {
  TempDir dir;
  const std::string big = dir / "big.mkv";
  {
    const int fd = ::open(big.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // (5 << 30) + 7 bytes is 5 GiB plus 7. The size comes from the file's metadata, so it needs
    // more than 32 bits but no disk space.
    ASSERT_EQ(::ftruncate(fd, (5LL << 30) + 7), 0);  // sparse: no real space
    ::close(fd);
  }
  const std::string old = dir.write("old.mp4");
  // A time one year before 1970, which system_time_to_millis turns into no value.
  set_mtime(old, -86400 * 365, 0);
  const std::string exact = dir.write("epoch.mp4");
  set_mtime(exact, 0, 999'999);
  const std::string recent = dir.write("recent.mp4");
  set_mtime(recent, 1'700'000'000, 987'654'321);

  const auto entries = by_name(list_dir_files(dir.path()).value());
  EXPECT_EQ(entries.at("big.mkv").size, (5ULL << 30) + 7);
  EXPECT_EQ(entries.at("old.mp4").modified, std::nullopt);
  EXPECT_EQ(entries.at("epoch.mp4").modified, 0u);
  // 1'700'000'000 s and 987'654'321 ns truncate to 1'700'000'000'987 ms.
  EXPECT_EQ(entries.at("recent.mp4").modified, 1'700'000'000'987u);
  // Birth times exist only where the file system keeps them; when present
  // they are about now.
  const auto created = entries.at("recent.mp4").created;
  if (created) {
    EXPECT_GT(*created, 1'700'000'000'000u);
  }
}

TEST(StatDir, FolderErrorsCarryTheSystemCode) {
  TempDir dir;
  const std::string file = dir.write("file.mp4");
  struct Case {
    std::string path;
    int code;
  };
  // An empty path fails like a missing one (ENOENT) and a path with an embedded NUL fails with
  // EINVAL. Each error is a one-line text with the code at its end.
  const Case cases[] = {
      {dir / "missing", ENOENT},
      {file, ENOTDIR},
      {"", ENOENT},
      {dir.path() + std::string("\0x", 2), EINVAL},
  };
  for (const Case& c : cases) {
    const Result<std::vector<FileEntry>> listed = list_dir_files(c.path);
    ASSERT_FALSE(listed.ok()) << c.path;
    EXPECT_TRUE(listed.error().ends_with(" (os error " + std::to_string(c.code) + ")")) << listed.error();
    EXPECT_EQ(listed.error().find('\n'), std::string::npos);
  }
}

TEST(StatDir, SerializesCompactJsonInKeyOrder) {
  std::string out;
  // Keys come out in field order (name, size, modified, created, readonly), with null for a
  // missing time and no spaces.
  serialize_file_entry({"a\"b.mp4", 5368709127ULL, 1'700'000'000'123ULL, std::nullopt, true}, out);
  EXPECT_EQ(
      out,
      "{\"name\":\"a\\\"b.mp4\",\"size\":5368709127,\"modified\":1700000000123,\"created\":null,\"readonly\":true}");
  out.clear();
  serialize_file_entry({"bad\xff\x01", 0, 0, 0, false}, out);
  EXPECT_EQ(out, "{\"name\":\"bad\xEE\xBF\xBF\\u0001\",\"size\":0,\"modified\":0,\"created\":0,\"readonly\":false}");
  EXPECT_EQ(nlohmann::json::parse(out)["name"], "bad\uEFFF\u0001");
}

TEST(StatDir, NameThatIsNotUtf8IsReportedWithItsEscapes) {
  TempDir dir;
  dir.write("clip\xff.mp4", "abc");
  dir.write("ünï \"q\".mkv");
  const Result<std::vector<FileEntry>> listed = list_dir_files(dir.path());
  ASSERT_TRUE(listed.ok());
  const nlohmann::json parsed = nlohmann::json::parse(serialize_file_entries(listed.value()));
  std::vector<std::string> names;
  for (const auto& entry : parsed) names.push_back(entry["name"]);
  // The listing order is not fixed, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"clip\uEFFF.mp4", "ünï \"q\".mkv"}));
}

TEST(StatDir, ManyFilesAndTwoCallsAtOnce) {
  TempDir dir;
  // File i holds i % 7 bytes, so f13.mp4 holds 6.
  for (int i = 0; i < 2000; ++i) dir.write("f" + std::to_string(i) + ".mp4", std::string(i % 7, 'x'));
  Result<std::vector<FileEntry>> first = fail("not run"), second = fail("not run");
  // Both threads list the same folder at once; each result must still be complete.
  std::thread a([&] { first = list_dir_files(dir.path()); });
  std::thread b([&] { second = list_dir_files(dir.path()); });
  a.join();
  b.join();
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(first.value().size(), 2000u);
  EXPECT_EQ(second.value().size(), 2000u);
  const auto entries = by_name(first.value());
  EXPECT_EQ(entries.at("f13.mp4").size, 6u);
  const nlohmann::json parsed = nlohmann::json::parse(serialize_file_entries(first.value()));
  EXPECT_EQ(parsed.size(), 2000u);
}

// A failure on the calling thread or on a helper thread (out of memory, say)
// while a large folder is read in parallel: every helper is joined, the call
// is answered with the task failure and the process goes on.
TEST(StatDir, AFailureWhileHelpersReadJoinsThemAndAnswersTheCall) {
  // With one processor no helper threads read entries, so the failure path under test cannot
  // happen.
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one processor: no helper threads";
  TempDir dir;
  constexpr std::size_t kFiles = 3000;  // enough for the calling thread and a helper
  for (std::size_t i = 0; i < kFiles; ++i) {
    const int fd = ::open((dir / ("f" + std::to_string(i))).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  // Fails once at the first entry index and once at the last.
  for (const std::size_t failing : {std::size_t{0}, kFiles - 1}) {
    SCOPED_TRACE(failing);
    set_entry_read_hook([failing](std::size_t index) {
      if (index == failing) throw std::bad_alloc();
    });
    // A fresh runtime, fresh caches and fresh services each round, so nothing from one round's
    // failure carries over.
    TaskRuntime runtime;
    probe::AudioNameCache audio_names;
    probe::MediaProbeCache media_probe;
    NoClipboard clipboard;
    CommandServices services{runtime, audio_names, media_probe, clipboard, probe::ffprobe_permits()};
    testing::CallRecorder recorder;
    Call call = recorder.make("stat_dir", {{"path", dir.path()}});
    // invoke_handler only starts the work; the answer comes later and is awaited through the
    // recorder.
    ASSERT_TRUE(invoke_handler(call, services));
    ASSERT_TRUE(recorder.wait_for(1));
    // The hook is cleared as soon as the answer has come, before any assertion can end the test.
    set_entry_read_hook({});
    const testing::Answer answer = recorder.answer();
    EXPECT_FALSE(answer.ok);
    // The answer is a JSON string ending with the quoted message of the thrown exception.
    EXPECT_TRUE(
        nlohmann::json::parse(answer.json).get<std::string>().ends_with(" panicked with message \"std::bad_alloc\""))
        << answer.json;
  }
  // And the next listing works.
  EXPECT_EQ(list_dir_files(dir.path()).value().size(), kFiles);
}

}  // namespace
}  // namespace vm
