// The file-access plug-in through Plugin::invoke, on real files.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <ranges>
#include <string>
#include <utility>

#include <glib.h>
#include <gtest/gtest.h>

#include "config/app_dirs.h"
#include "fake_host.h"
#include "plugins/fs/fs_plugin.h"

// Counts the flushes to disk that this program asks for, then makes them.
static std::atomic<int> flushes{0};
// Defined in the test program, so the program's fsync calls resolve here first; dlsym with
// RTLD_NEXT finds the C library's own fsync, looked up once on first use. The counter is atomic so
// flushes on any thread are counted.
extern "C" int fsync(int fd) {
  static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
  ++flushes;
  return real(fd);
}

namespace vm::test {
namespace {

using nlohmann::json;

// The same setup as the folder-watch fixture: a fake host, the plug-in on it, a context that
// admits every path, and a fresh folder.
class FsPluginTest : public ::testing::Test {
 protected:
  FakeHost fake;
  plugins::fs::FsPlugin plugin{fake.host()};
  shell::CallContext context = main_context({}, &all_paths());
  TempFolder dir;

  Answer run(std::string_view operation, const json& args) { return call(plugin, operation, args, context); }

  // Binary data crosses the call as base64: write_file takes it in "data" and read returns it the
  // same way.
  static std::string base64(const std::string& bytes) {
    gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string out = text;
    g_free(text);
    return out;
  }
  static std::string unbase64(const std::string& text) {
    gsize size = 0;
    guchar* bytes = g_base64_decode(text.c_str(), &size);
    std::string out(reinterpret_cast<char*>(bytes), size);
    g_free(bytes);
    return out;
  }
  // Sorted because a directory listing has no set order; used to show that no temporary file was
  // left behind.
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) out.push_back(entry.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(FsPluginTest, ReadsTextLossilyAndDropsTheByteOrderMark) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  // Each case pairs the file's bytes with the expected text: one leading byte order mark is
  // dropped, a byte that is not valid UTF-8 and a cut-off sequence each become one replacement
  // character, valid text and an empty file pass unchanged.
  const Case cases[] = {
      {"\xEF\xBB\xBFhello", "hello"},
      {"\xEF\xBB\xBF\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},  // only the first mark goes
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"\xE2\x82", "\xEF\xBF\xBD"},  // truncated sequence: one replacement
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
      {"", ""},
  };
  for (const Case& item : cases) {
    write_file(dir / "f.txt", item.bytes);
    const Answer answer = run("read_text_file", {{"path", dir / "f.txt"}});
    ASSERT_TRUE(answer.ok) << answer.error();
    EXPECT_EQ(answer.value, item.text);
  }
}

TEST_F(FsPluginTest, WritesWholeFilesAtomicallyAndAppends) {
  const std::string file = dir / "log.txt";
  // Appending to a file that does not exist yet creates it.
  Answer answer = run("write_text_file", {{"path", file}, {"data", "one\n"}, {"append", true}});
  ASSERT_TRUE(answer.ok) << answer.error();  // append creates the file
  ASSERT_TRUE(run("write_text_file", {{"path", file}, {"data", "two\n"}, {"append", true}}).ok);
  EXPECT_EQ(read_file(file), "one\ntwo\n");

  ::chmod(file.c_str(), 0640);
  // A whole-file write replaces the file, yet the 0640 mode set above must survive the
  // replacement.
  ASSERT_TRUE(run("write_text_file", {{"path", file}, {"data", "whole"}}).ok);
  EXPECT_EQ(read_file(file), "whole");
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u) << "the replaced file keeps its permissions";

  // Built with an explicit length of 6, since the first byte is zero and a plain C-string
  // constructor would stop there.
  const std::string bytes("\x00\x01\xFFpng", 6);
  ASSERT_TRUE(run("write_file", {{"path", dir / "b.bin"}, {"data", base64(bytes)}}).ok);
  EXPECT_EQ(read_file(dir / "b.bin"), bytes);
  // Only the two written files remain, so the temporary file of each whole-file write was renamed
  // into place or removed.
  EXPECT_EQ(names(), (std::vector<std::string>{"b.bin", "log.txt"})) << "no temporary file is left behind";

  // A link keeps pointing at its file, whose content is replaced.
  ASSERT_EQ(::symlink((dir / "b.bin").c_str(), (dir / "link").c_str()), 0);
  // Written through a link: the content of b.bin changes and the link stays a link rather than
  // being replaced by a file.
  ASSERT_TRUE(run("write_text_file", {{"path", dir / "link"}, {"data", "via link"}}).ok);
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link"));
  EXPECT_EQ(read_file(dir / "b.bin"), "via link");

  // A missing parent folder fails with the system's "no such file" code in the message.
  answer = run("write_text_file", {{"path", dir / "missing/x.txt"}, {"data", "x"}});
  EXPECT_FALSE(answer.ok);
  EXPECT_NE(answer.error().find("(os error 2)"), std::string::npos) << answer.error();
}

// The program's own files inside a folder the user opened (its index, its
// log) are written with noFollow: a link planted at such a name in a folder
// from elsewhere must not lead the write to the file it points at.
TEST_F(FsPluginTest, AWriteThatMustNotFollowALinkRefusesIt) {
  const std::string outside = dir / "outside.json";
  write_file(outside, "{\"mine\": 1}");
  // A link to an existing file and a dangling link; each must refuse a noFollow write, both
  // replacing and appending.
  ASSERT_EQ(::symlink(outside.c_str(), (dir / "index").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "gone").c_str(), (dir / "dangling").c_str()), 0);
  for (const std::string name : {"index", "dangling"}) {
    for (const bool append : {false, true}) {
      SCOPED_TRACE(name + (append ? ", appending" : ", replacing"));
      const Answer answer =
          run("write_text_file", {{"path", dir / name}, {"data", "{}"}, {"append", append}, {"noFollow", true}});
      ASSERT_FALSE(answer.ok);
      // The refusal carries the code the system gives for opening a link without following it.
      EXPECT_NE(answer.error().find("(os error 40)"), std::string::npos) << answer.error();
      EXPECT_TRUE(std::filesystem::is_symlink(dir / name));
    }
  }
  // The linked file keeps its content and the dangling link's target is never created.
  EXPECT_EQ(read_file(outside), "{\"mine\": 1}");
  EXPECT_FALSE(std::filesystem::exists(dir / "gone"));
  EXPECT_EQ(names(), (std::vector<std::string>{"dangling", "index", "outside.json"}));

  // A plain file, and a file reached through a linked folder, are written as ever.
  ASSERT_TRUE(run("write_text_file", {{"path", dir / "own"}, {"data", "a"}, {"noFollow", true}}).ok);
  ASSERT_TRUE(
      run("write_text_file", {{"path", dir / "own"}, {"data", "b\n"}, {"append", true}, {"noFollow", true}}).ok);
  ASSERT_EQ(::symlink(dir.path().c_str(), (dir / "folder-link").c_str()), 0);
  // Only the last part of the path is held to noFollow: a linked folder on the way is followed,
  // and this write replaces own's "a" plus "b" with "c".
  ASSERT_TRUE(run("write_text_file", {{"path", dir / "folder-link/own"}, {"data", "c"}, {"noFollow", true}}).ok);
  EXPECT_EQ(read_file(dir / "own"), "c");
}

TEST_F(FsPluginTest, OnlyWritesIntoTheProgramsCacheSkipTheFlushToDisk) {
  ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
  const std::string thumbs = config::app_cache_dir() + "/video-thumbs";
  std::filesystem::create_directories(thumbs);
  const std::string kept = dir / "index.json";

  // Reset here so earlier writes in this process do not count.
  flushes = 0;
  ASSERT_TRUE(run("write_file", {{"path", thumbs + "/1a.jpg"}, {"data", base64("jpeg")}}).ok);
  ASSERT_TRUE(run("write_file", {{"path", thumbs + "/1a.jpg"}, {"data", base64("jpeg 2")}}).ok);
  // Two writes into the thumbnail cache, the second replacing the first, ask for no flush at all.
  EXPECT_EQ(flushes, 0);
  EXPECT_EQ(read_file(thumbs + "/1a.jpg"), "jpeg 2");
  // Exactly one entry: the replaced thumbnail and no temporary file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(thumbs), {}), 1) << "no temporary file is left behind";

  ASSERT_TRUE(run("write_text_file", {{"path", kept}, {"data", "{}"}}).ok);
  // A write outside the cache flushes twice, once for the file and once for its folder.
  EXPECT_EQ(flushes, 2) << "the file and its folder";
  EXPECT_EQ(read_file(kept), "{}");
  ::unsetenv("XDG_CACHE_HOME");
}

TEST_F(FsPluginTest, RenameReplacesUnlessAskedNotTo) {
  write_file(dir / "a", "A");
  write_file(dir / "b", "B");
  // With noReplace an existing target is refused with the system's "file exists" code and neither
  // file changes.
  Answer answer = run("rename", {{"oldPath", dir / "a"}, {"newPath", dir / "b"}, {"noReplace", true}});
  ASSERT_FALSE(answer.ok);
  EXPECT_NE(answer.error().find("(os error 17)"), std::string::npos) << answer.error();
  EXPECT_EQ(read_file(dir / "a"), "A");
  EXPECT_EQ(read_file(dir / "b"), "B");

  ASSERT_TRUE(run("rename", {{"oldPath", dir / "a"}, {"newPath", dir / "c"}, {"noReplace", true}}).ok);
  EXPECT_EQ(read_file(dir / "c"), "A");

  // The plain rename replaces (log rotation relies on it).
  ASSERT_TRUE(run("rename", {{"oldPath", dir / "c"}, {"newPath", dir / "b"}}).ok);
  EXPECT_EQ(read_file(dir / "b"), "A");
  EXPECT_EQ(names(), (std::vector<std::string>{"b"}));
}

TEST_F(FsPluginTest, ExistsStatFoldersAndListing) {
  write_file(dir / "clip.mp4", "12345");
  EXPECT_EQ(run("exists", {{"path", dir / "clip.mp4"}}).value, true);
  EXPECT_EQ(run("exists", {{"path", dir / "nope"}}).value, false);
  // A path under a regular file reads as not existing.
  EXPECT_EQ(run("exists", {{"path", dir / "clip.mp4/under"}}).value, false);

  const Answer info = run("stat", {{"path", dir / "clip.mp4"}});
  ASSERT_TRUE(info.ok) << info.error();
  EXPECT_EQ(info.value["isFile"], true);
  EXPECT_EQ(info.value["isDirectory"], false);
  EXPECT_EQ(info.value["size"], 5);
  EXPECT_EQ(info.value["readonly"], false);
  const auto now_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  // mtime is in milliseconds since the epoch; a freshly written file lies within a minute of now.
  EXPECT_NEAR(info.value["mtime"].get<double>(), static_cast<double>(now_ms), 60000.0);
  EXPECT_FALSE(run("stat", {{"path", dir / "nope"}}).ok);

  ASSERT_TRUE(run("mkdir", {{"path", dir / "x/y/z"}, {"recursive", true}}).ok);
  // Making an existing folder with recursion succeeds, so the call can be repeated.
  ASSERT_TRUE(run("mkdir", {{"path", dir / "x/y/z"}, {"recursive", true}}).ok) << "an existing folder is fine";

  // A folder is the same folder through a link, a link inside it or a trailing slash; another one is not.
  std::filesystem::create_directory_symlink(dir / "x/y", dir / "x/via-link");
  // The link's target is relative to the link's own folder z, so it leads back to y.
  std::filesystem::create_directory_symlink("..", dir / "x/y/z/up");
  // dev and ino together identify a folder whichever path reaches it.
  const auto identity = [&](const std::string& path) {
    const Answer answer = run("stat", {{"path", path}});
    EXPECT_TRUE(answer.ok) << answer.error();
    return std::pair(answer.value["dev"].get<std::uint64_t>(), answer.value["ino"].get<std::uint64_t>());
  };
  const auto folder = identity(dir / "x/y");
  EXPECT_EQ(identity(dir / "x/via-link"), folder);
  EXPECT_EQ(identity(dir / "x/y/z/up"), folder);
  EXPECT_EQ(identity(dir / "x/y" + "/"), folder);
  EXPECT_NE(identity(dir / "x/y/z"), folder);
  EXPECT_NE(identity(dir / "x"), folder);
  EXPECT_FALSE(run("mkdir", {{"path", dir / "x"}}).ok) << "without recursion an existing folder is an error";
  // Recursion does not help when part of the path is a regular file.
  EXPECT_FALSE(run("mkdir", {{"path", dir / "clip.mp4/sub"}, {"recursive", true}}).ok);
  ASSERT_EQ(::symlink((dir / "x").c_str(), (dir / "to-x").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "gone").c_str(), (dir / "dangling").c_str()), 0);

  ASSERT_EQ(::mkfifo((dir / "pipe.mp4").c_str(), 0600), 0);
  ASSERT_EQ(::symlink((dir / "clip.mp4").c_str(), (dir / "to-clip.mp4").c_str()), 0);

  // One kind letter per name, in the listing's order: upper case for a link.
  const Answer listing = run("read_dir", {{"path", dir.path()}});
  ASSERT_TRUE(listing.ok) << listing.error();
  const std::string kinds = listing.value["kinds"].get<std::string>();
  std::map<std::string, char> kind_of;
  std::size_t i = 0;
  for (const auto& name : std::views::split(listing.value["names"].get<std::string>(), '/')) {
    // Guards the index before use, so a listing with more names than letters fails here rather
    // than reading past the end.
    ASSERT_LT(i, kinds.size());
    kind_of[std::string(name.begin(), name.end())] = kinds[i++];
  }
  ASSERT_EQ(i, kinds.size());
  EXPECT_EQ(
      kind_of,
      (std::map<std::string, char>{
          {"clip.mp4", 'f'}, {"x", 'd'}, {"pipe.mp4", 'o'}, {"to-x", 'D'}, {"to-clip.mp4", 'F'}, {"dangling", 'O'}}));
  // Listing a regular file is refused.
  EXPECT_FALSE(run("read_dir", {{"path", dir / "clip.mp4"}}).ok);
}

TEST_F(FsPluginTest, RemovesFilesLinksAndEmptyFoldersOnly) {
  write_file(dir / "thumb.jpg", "jpeg");
  ASSERT_TRUE(run("mkdir", {{"path", dir / "full"}}).ok);
  write_file(dir / "full/kept.txt", "kept");
  ASSERT_TRUE(run("mkdir", {{"path", dir / "empty"}}).ok);
  ASSERT_EQ(::symlink((dir / "full").c_str(), (dir / "link").c_str()), 0);

  EXPECT_TRUE(run("remove", {{"path", dir / "thumb.jpg"}}).ok);
  EXPECT_EQ(run("exists", {{"path", dir / "thumb.jpg"}}).value, false);
  // Removing a link removes only the link; the folder it points to and its file stay.
  EXPECT_TRUE(run("remove", {{"path", dir / "link"}}).ok) << "the link goes, not its folder";
  EXPECT_EQ(run("exists", {{"path", dir / "full/kept.txt"}}).value, true);
  EXPECT_TRUE(run("remove", {{"path", dir / "empty"}}).ok);
  EXPECT_EQ(run("exists", {{"path", dir / "empty"}}).value, false);

  const Answer full = run("remove", {{"path", dir / "full"}});
  EXPECT_FALSE(full.ok);
  // A folder that still has content is refused with the system's "not empty" code.
  EXPECT_NE(full.error().find("os error 39"), std::string::npos) << full.error();
  // recursive does not make the removal go through: the folder and its file are still there.
  EXPECT_FALSE(run("remove", {{"path", dir / "full"}, {"recursive", true}}).ok);
  EXPECT_EQ(run("exists", {{"path", dir / "full/kept.txt"}}).value, true);
  const Answer missing = run("remove", {{"path", dir / "nope"}});
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.error().find("os error 2"), std::string::npos) << missing.error();
}

TEST_F(FsPluginTest, ReadsTheLast64KiBThroughAHandle) {
  std::string content;
  // Lines are added until the file holds at least 200000 bytes, so the last 65536 bytes are a
  // strict tail of it.
  for (int i = 0; content.size() < 200000; ++i) content += "{\"line\":" + std::to_string(i) + "}\n";
  write_file(dir / ".velmarinth.log", content);
  const Answer opened = run("open", {{"path", dir / ".velmarinth.log"}, {"read", true}});
  ASSERT_TRUE(opened.ok) << opened.error();
  const json rid = opened.value;

  const std::size_t offset = content.size() - 65536;
  // whence 0 counts from the start; the answer is the new position, equal to the offset asked for.
  const Answer position = run("seek", {{"rid", rid}, {"offset", offset}, {"whence", 0}});
  ASSERT_TRUE(position.ok) << position.error();
  EXPECT_EQ(position.value, offset);
  const Answer tail = run("read", {{"rid", rid}, {"len", 65536}});
  ASSERT_TRUE(tail.ok) << tail.error();
  EXPECT_EQ(unbase64(tail.value["data"]), content.substr(offset));

  // At the end a read gives nothing; a read past the end is cut to what is there.
  EXPECT_EQ(unbase64(run("read", {{"rid", rid}, {"len", 10}}).value["data"]), "");
  // whence 2 counts from the end: -4 leaves four bytes, so the read of 100 returns only those.
  ASSERT_TRUE(run("seek", {{"rid", rid}, {"offset", -4}, {"whence", 2}}).ok);
  EXPECT_EQ(unbase64(run("read", {{"rid", rid}, {"len", 100}}).value["data"]), content.substr(content.size() - 4));

  // The handle belongs to its page; once closed it is gone.
  shell::CallContext other = context;
  other.page = 2;
  // The same rid from page 2 is refused, since the table ties each rid to the page that opened it.
  EXPECT_FALSE(call(plugin, "read", {{"rid", rid}, {"len", 1}}, other).ok);
  ASSERT_TRUE(fake.resources.close(context.page, rid.get<std::uint32_t>()));
  // Once the resource is closed the rid no longer reads.
  EXPECT_FALSE(run("read", {{"rid", rid}, {"len", 1}}).ok);
}

TEST_F(FsPluginTest, RefusesHostileInput) {
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  // Opening a FIFO for reading waits for a writer, so the time limit below shows that none of
  // these calls opened it that way.
  const auto started = std::chrono::steady_clock::now();
  for (const char* operation : {"read_text_file", "open"}) {
    const Answer answer = run(operation, {{"path", dir / "fifo"}, {"read", true}});
    EXPECT_FALSE(answer.ok) << operation;
    EXPECT_NE(answer.error().find("not a regular file"), std::string::npos) << answer.error();
  }
  // A device such as /dev/zero is refused too, rather than being read without end.
  EXPECT_FALSE(run("read_text_file", {{"path", "/dev/zero"}}).ok) << "a device is never read as a file";
  EXPECT_FALSE(run("write_text_file", {{"path", dir / "fifo"}, {"data", "x"}, {"append", true}}).ok);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << "nothing blocked on the FIFO";

  // Built with an explicit length of 4, so the zero byte stays inside the path string.
  const std::string with_nul = dir.path() + std::string("/a\0b", 4);
  for (const char* operation : {"exists", "read_text_file", "stat", "mkdir", "read_dir", "open", "remove"}) {
    const Answer answer = run(operation, {{"path", with_nul}});
    EXPECT_FALSE(answer.ok) << operation;
    // Each path operation names the zero byte in its refusal.
    EXPECT_NE(answer.error().find("NUL"), std::string::npos) << answer.error();
  }
  EXPECT_FALSE(run("rename", {{"oldPath", with_nul}, {"newPath", dir / "b"}}).ok);
  // A number in place of a path, a write open, an unknown rid and a copy_file call are each
  // refused.
  EXPECT_FALSE(run("exists", {{"path", 42}}).ok);
  EXPECT_FALSE(run("open", {{"path", dir / "x"}, {"write", true}}).ok);
  EXPECT_FALSE(run("read", {{"rid", 999}, {"len", 1}}).ok);
  EXPECT_FALSE(run("copy_file", {{"fromPath", "a"}, {"toPath", "b"}}).ok);
}

TEST_F(FsPluginTest, PathsOutsideTheScopeAreRefused) {
  // The first list admits the files directly under videos; the second list holds a path that is
  // refused even though the first would admit it.
  const shell::Scope only_videos{{{shell::ScopeEntry::Kind::Path, dir.path() + "/videos/*"}},
                                 {{shell::ScopeEntry::Kind::Glob, dir.path() + "/videos/secret"}}};
  const shell::CallContext narrow = main_context({}, &only_videos);
  write_file(dir / "top.txt", "x");
  EXPECT_FALSE(call(plugin, "exists", {{"path", dir / "top.txt"}}, narrow).ok);
  EXPECT_TRUE(call(plugin, "exists", {{"path", dir / "videos/a.mp4"}}, narrow).ok);
  // A path one folder deeper than the pattern allows is refused.
  EXPECT_FALSE(call(plugin, "exists", {{"path", dir / "videos/deeper/a.mp4"}}, narrow).ok);
  EXPECT_FALSE(call(plugin, "exists", {{"path", dir / "videos/secret"}}, narrow).ok);
  // With no scope at all every path is refused.
  EXPECT_FALSE(call(plugin, "exists", {{"path", dir / "top.txt"}}, main_context()).ok) << "no scope admits nothing";
}

}  // namespace
}  // namespace vm::test
