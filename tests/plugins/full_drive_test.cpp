// Writes, renames and moves on a drive that is full or read-only, or between
// the disk and another drive: every one fails with the system's reason, and
// what was on either side stays as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/move_file_to_folder.h"
#include "commands/rename_file.h"
#include "commands/undo_move_file.h"
#include "fake_host.h"
#include "plugins/fs/fs_plugin.h"
#include "plugins/store/store_plugin.h"
#include "small_drive.h"

namespace vm::test {
namespace {

using nlohmann::json;

// True only when the text closes with the given code in the "(os error N)" form, so for ENOSPC,
// which is 28 on Linux, the error must end in "(os error 28)"; the same code elsewhere in the
// message does not count.
bool has_os_error(const std::string& text, int error) {
  return text.ends_with("(os error " + std::to_string(error) + ")");
}

// Everything on the drive, each file's path with its content.
std::vector<std::pair<std::string, std::string>> contents(const std::string& root) {
  // Folders are listed as well, marked "<folder>" instead of content, so a left-behind temporary
  // file or a newly made empty folder changes the result; sorting makes two snapshots comparable
  // whatever order the iterator yields.
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    out.emplace_back(entry.path().string(), entry.is_regular_file() ? read_file(entry.path()) : "<folder>");
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Takes the drive's free space, or its free file slots, until it has none.
void fill(const std::string& folder) {
  // Each filler file takes up to 64 KiB in 4096-byte blocks; a failed open (no file slot left, or
  // any other open error) ends filling, and so does a file that ends short.
  const std::string block(4096, 'f');
  for (int n = 0;; ++n) {
    const std::string path = folder + "/filler-" + std::to_string(n);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return;
    std::size_t written = 0;
    // n_written starts at 1 so the first write always runs; the loop stops on a write of 0 or -1,
    // or after 16 blocks, since 16 × 4096 = 65536 = 64 × 1024.
    for (ssize_t n_written = 1; n_written > 0 && written < 64 * 1024;) {
      n_written = ::write(fd, block.data(), block.size());
      if (n_written > 0) written += static_cast<std::size_t>(n_written);
    }
    ::close(fd);
    // A full 64 KiB means there may be space left, so the loop goes on to the next filler name.
    if (written < 64 * 1024) return;  // the space ran out before the slots
  }
}

// Each test mounts its own small drive at drive_path inside a fresh temporary folder, and the XDG
// data and cache homes point into that drive so store files and cache files land on it.
class FullDriveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The mount point must not exist yet; the folder is made before any test calls mount.
    ASSERT_EQ(::mkdir(drive_path.c_str(), 0755), 0);
    ::setenv("XDG_DATA_HOME", (drive_path + "/data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (drive_path + "/cache").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_CACHE_HOME");
  }
  // The result decides whether a test skips, and the skip message reads the errno left by the
  // failed mount.
  bool mount(const std::string& options) {
    drive = std::make_unique<SmallDrive>(drive_path, options);
    return drive->mount();
  }

  Answer run(std::string_view operation, const json& args) { return call(files, operation, args, context); }

  // Fields are initialised in declaration order, so dir must come before drive_path, which is
  // built from it; in reverse order of destruction the drive object goes before the temporary
  // folder.
  TempFolder dir;
  std::string drive_path = dir / "drive";
  std::unique_ptr<SmallDrive> drive;
  FakeHost fake;
  plugins::fs::FsPlugin files{fake.host()};
  // Every fs call in these tests runs under this main context with all paths admitted.
  shell::CallContext context = main_context({}, &all_paths());
};

TEST_F(FullDriveTest, AWholeFileWriteThatDoesNotFitLeavesTheOldFile) {
  // The drive is 64 KiB, so each write below is at least four times its size.
  if (!mount("size=64k")) GTEST_SKIP() << "mounting needs privileges here (errno " << errno << ")";
  // The folder's index (flushed to disk) and a thumbnail in the program's cache (not flushed).
  const std::string index = drive_path + "/.velmarinth.derur";
  const std::string thumbnail = drive_path + "/cache/org.velmarinth.app/video-thumbs/1a.jpg";
  std::filesystem::create_directories(std::filesystem::path(thumbnail).parent_path());
  write_file(index, "{\"totalVideos\": 3}");
  write_file(thumbnail, "old still");
  // The snapshot is taken after the data and cache folders exist, so the comparison also covers
  // them.
  const auto before = contents(drive_path);

  // Four times the drive: as text, and as base64 for the bytes of a still.
  const json calls[] = {
      {{"op", "write_text_file"}, {"path", index}, {"data", std::string(256 * 1024, 'x')}},
      {{"op", "write_file"}, {"path", thumbnail}, {"data", std::string(256 * 1024 / 3 * 4, 'A')}},
  };
  // Each call is taken by copy so that "op" can be erased before the remaining fields are passed
  // as arguments.
  for (json args : calls) {
    const std::string operation = args["op"];
    args.erase("op");
    SCOPED_TRACE(operation);
    const Answer answer = run(operation, args);
    ASSERT_FALSE(answer.ok) << "a write that did not fit is reported as done";
    EXPECT_TRUE(has_os_error(answer.error(), ENOSPC)) << answer.error();
    // Compared after every call, so a failure is tied to the operation named by SCOPED_TRACE.
    EXPECT_EQ(contents(drive_path), before) << "the old file is whole and no temporary file is left";
  }
}

TEST_F(FullDriveTest, AnAppendThatDoesNotFitIsReportedAsAFailure) {
  if (!mount("size=64k")) GTEST_SKIP() << "mounting needs privileges here (errno " << errno << ")";
  const std::string log = drive_path + "/.velmarinth.log";
  write_file(log, "{\"timestamp\":1}\n");
  const Answer answer =
      run("write_text_file", {{"path", log}, {"data", std::string(256 * 1024, 'x')}, {"append", true}});
  ASSERT_FALSE(answer.ok);
  EXPECT_TRUE(has_os_error(answer.error(), ENOSPC)) << answer.error();
  const std::string after = read_file(log);
  // Exact equality with the first line means any partial bytes of the refused 256 KiB append fail
  // the test.
  EXPECT_TRUE(after == "{\"timestamp\":1}\n")
      << "what the log held stays, and no piece of the line is left; the log has " << after.size() << " bytes";
}

TEST_F(FullDriveTest, AnAppendAfterOneThatDidNotFitStartsOnItsOwnLine) {
  if (!mount("size=64k")) GTEST_SKIP() << "mounting needs privileges here (errno " << errno << ")";
  // A log that ends part way into its last page and a drive that is full but for that page:
  // the next line fits in part only.
  const std::string log = drive_path + "/.velmarinth.log";
  const std::string first = "{\"timestamp\":1}\n";
  // The log is 16 + 4000 + 1 = 4017 bytes, so if its blocks are 4096 bytes, 79 bytes are free in
  // its last block and the 346-byte line below can only partly fit.
  write_file(log, first + std::string(4000, ' ') + "\n");
  // Fill takes every other free block and slot, leaving only the slack at the log's end.
  fill(drive_path);
  const auto before = read_file(log);
  const std::string line = "{\"timestamp\":2,\"action\":\"reject\",\"object\":\"" + std::string(300, 'c') + "\"}\n";
  const Answer refused = run("write_text_file", {{"path", log}, {"data", line}, {"append", true}});
  ASSERT_FALSE(refused.ok) << "the drive had room for the whole line; the test needs a fuller drive";
  EXPECT_TRUE(has_os_error(refused.error(), ENOSPC)) << refused.error();
  EXPECT_EQ(read_file(log), before);

  // Room again: the next entry is a line of its own.
  for (const auto& entry : std::filesystem::directory_iterator(drive_path)) {
    // Deleting the filler files gives the drive its free space back.
    if (entry.path().filename().string().starts_with("filler-")) std::filesystem::remove(entry.path());
  }
  const std::string next = "{\"timestamp\":3}\n";
  ASSERT_TRUE(run("write_text_file", {{"path", log}, {"data", next}, {"append", true}}).ok);
  // The log holds exactly its old content plus the new line, so the refused append left no bytes
  // and the new entry starts on its own line.
  EXPECT_EQ(read_file(log), before + next);
}

TEST_F(FullDriveTest, AStoreSaveThatDoesNotFitKeepsTheSavedSettings) {
  if (!mount("size=64k")) GTEST_SKIP() << "mounting needs privileges here (errno " << errno << ")";
  auto store = std::make_unique<plugins::store::StorePlugin>(fake.host());
  const auto store_call = [&](std::string_view operation, const json& args) {
    return call(*store, operation, args, context);
  };
  // The value returned by load is the resource id that all later store calls use.
  const json rid = store_call("load", {{"path", "settings.json"}}).value;
  ASSERT_TRUE(store_call("set", {{"rid", rid}, {"key", "theme"}, {"value", "dark"}}).ok);
  ASSERT_TRUE(store_call("save", {{"rid", rid}}).ok);
  // The file's path follows XDG_DATA_HOME as set in SetUp, which puts it on the small drive.
  const std::string file = drive_path + "/data/org.velmarinth.app/settings.json";
  const std::string saved = read_file(file);

  // Only the save needs room, so the set succeeds even with a value four times the drive.
  ASSERT_TRUE(store_call("set", {{"rid", rid}, {"key", "theme"}, {"value", std::string(256 * 1024, 'x')}}).ok);
  const Answer answer = store_call("save", {{"rid", rid}});
  ASSERT_FALSE(answer.ok);
  EXPECT_TRUE(has_os_error(answer.error(), ENOSPC)) << answer.error();
  EXPECT_EQ(read_file(file), saved);

  // The next start reads the settings as last saved.
  store = std::make_unique<plugins::store::StorePlugin>(fake.host());
  const json again = store_call("load", {{"path", "settings.json"}}).value;
  EXPECT_EQ(store_call("get", {{"rid", again}, {"key", "theme"}}).value["value"], "dark");
}

TEST_F(FullDriveTest, AMoveIntoAFolderThatCannotBeMadeLeavesTheClip) {
  // Room for a few files and folders only.
  if (!mount("size=4m,nr_inodes=16")) GTEST_SKIP() << "mounting needs privileges here (errno " << errno << ")";
  write_file(drive_path + "/clip.mp4", "clip");
  fill(drive_path);
  const auto before = contents(drive_path);

  auto moved = move_file_to_folder(drive_path + "/clip.mp4", "reject");
  ASSERT_FALSE(moved);
  // The target folder does not exist yet, so creating it is the step that fails.
  EXPECT_TRUE(moved.error().starts_with("Failed to create destination folder: ")) << moved.error();
  EXPECT_TRUE(has_os_error(moved.error(), ENOSPC)) << moved.error();

  // The fs plugin's recursive mkdir runs into the same lack of slots.
  const Answer made = run("mkdir", {{"path", drive_path + "/Keep/Best"}, {"recursive", true}});
  ASSERT_FALSE(made.ok);
  EXPECT_TRUE(has_os_error(made.error(), ENOSPC)) << made.error();
  // The snapshot shows that neither command left a partly made folder behind.
  EXPECT_EQ(contents(drive_path), before);
}

TEST_F(FullDriveTest, ARenameOrMoveAtTheEndOfAFullDriveNeedsNoRoom) {
  if (!mount("size=64k")) GTEST_SKIP() << "mounting needs privileges here (errno " << errno << ")";
  write_file(drive_path + "/clip.mp4", "clip");
  ASSERT_EQ(::mkdir((drive_path + "/reject").c_str(), 0755), 0);
  fill(drive_path);

  // The drive has no free space, so this succeeding means the rename and the move below need no
  // new space on the drive.
  auto renamed = rename_file(drive_path + "/clip.mp4", "holiday");
  ASSERT_TRUE(renamed) << renamed.error();
  // The move takes the path returned by the rename; the final name "holiday.mp4" shows the rename
  // kept the ".mp4" extension.
  auto moved = move_file_to_folder(renamed.value(), "reject");
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(read_file(drive_path + "/reject/holiday.mp4"), "clip");
}

TEST_F(FullDriveTest, NothingChangesOnAReadOnlyDrive) {
  if (!mount("size=1m")) GTEST_SKIP() << "mounting needs privileges here (errno " << errno << ")";
  write_file(drive_path + "/clip.mp4", "clip");
  write_file(drive_path + "/other.mp4", "other");
  ASSERT_EQ(::mkdir((drive_path + "/reject").c_str(), 0755), 0);
  write_file(drive_path + "/reject/back.mp4", "back");
  write_file(drive_path + "/.velmarinth.derur", "{}");
  write_file(drive_path + "/.velmarinth.log", "{\"timestamp\":1}\n");
  // Every file is written before the remount, so the snapshot records what must survive the
  // read-only attempts.
  ASSERT_TRUE(drive->make_read_only()) << "errno " << errno;
  const auto before = contents(drive_path);

  struct Case {
    std::string what;
    Result<std::string> outcome;
    std::string prefix;
  };
  // All four commands run while the array is built, before any check; each error must begin with
  // the prefix of the step that failed.
  const Case commands[] = {
      {"rename", rename_file(drive_path + "/clip.mp4", "holiday"), "Failed to rename file: "},
      {"move into a folder that exists", move_file_to_folder(drive_path + "/clip.mp4", "reject"),
       "Failed to move file: "},
      {"move into a new folder", move_file_to_folder(drive_path + "/clip.mp4", "Keep"),
       "Failed to create destination folder: "},
      {"undo", undo_move_file(drive_path + "/reject/back.mp4"), "Failed to restore file: "},
  };
  for (const Case& item : commands) {
    SCOPED_TRACE(item.what);
    ASSERT_FALSE(item.outcome);
    EXPECT_TRUE(item.outcome.error().starts_with(item.prefix)) << item.outcome.error();
    EXPECT_TRUE(has_os_error(item.outcome.error(), EROFS)) << item.outcome.error();
  }

  // The first rename targets a free name with noReplace; the second would replace other.mp4; both
  // must still fail with EROFS.
  const json calls[] = {
      {{"op", "write_text_file"}, {"path", drive_path + "/.velmarinth.derur"}, {"data", "{\"a\": 1}"}},
      {{"op", "write_text_file"}, {"path", drive_path + "/.velmarinth.log"}, {"data", "x\n"}, {"append", true}},
      {{"op", "write_text_file"}, {"path", drive_path + "/new.txt"}, {"data", "x"}},
      {{"op", "rename"},
       {"oldPath", drive_path + "/clip.mp4"},
       {"newPath", drive_path + "/b.mp4"},
       {"noReplace", true}},
      {{"op", "rename"}, {"oldPath", drive_path + "/clip.mp4"}, {"newPath", drive_path + "/other.mp4"}},
      {{"op", "mkdir"}, {"path", drive_path + "/Keep/Best"}, {"recursive", true}},
      {{"op", "remove"}, {"path", drive_path + "/other.mp4"}},
  };
  for (json args : calls) {
    SCOPED_TRACE(args.dump());
    const std::string operation = args["op"];
    args.erase("op");
    const Answer answer = run(operation, args);
    ASSERT_FALSE(answer.ok);
    EXPECT_TRUE(has_os_error(answer.error(), EROFS)) << answer.error();
  }
  // One snapshot after all attempts shows that no command changed the drive.
  EXPECT_EQ(contents(drive_path), before);
}

TEST_F(FullDriveTest, MovesBetweenTheDiskAndAnotherDriveChangeNeitherSide) {
  if (!mount("size=1m")) GTEST_SKIP() << "mounting needs privileges here (errno " << errno << ")";
  // Clips on the disk whose "reject" folder is a link to a folder on the drive, which holds
  // a rejected clip and a file of the same name as one of the clips.
  const std::string disk = dir / "disk";
  ASSERT_EQ(::mkdir(disk.c_str(), 0755), 0);
  write_file(disk + "/clip.mp4", "clip");
  write_file(disk + "/taken.mp4", "taken");
  write_file(disk + "/.velmarinth.log", "{\"timestamp\":1}\n");
  ASSERT_EQ(::mkdir((drive_path + "/rejects").c_str(), 0755), 0);
  write_file(drive_path + "/rejects/back.mp4", "back");
  write_file(drive_path + "/rejects/taken.mp4", "older taken");
  // Following the link, disk/reject resolves to drive/rejects, so a move into "reject" crosses
  // from one filesystem to the other.
  ASSERT_EQ(::symlink((drive_path + "/rejects").c_str(), (disk + "/reject").c_str()), 0);
  const auto disk_before = contents(disk);
  const auto drive_before = contents(drive_path);

  struct Case {
    std::string what;
    Result<std::string> outcome;
    std::string message;
  };
  const Case commands[] = {
      {"move onto a taken name on the drive", move_file_to_folder(disk + "/taken.mp4", "reject"),
       "A file with that name already exists in the destination folder"},
      {"move onto the drive", move_file_to_folder(disk + "/clip.mp4", "reject"), "Failed to move file: "},
      {"undo from the drive", undo_move_file(disk + "/reject/back.mp4"), "Failed to restore file: "},
  };
  for (const Case& item : commands) {
    SCOPED_TRACE(item.what);
    ASSERT_FALSE(item.outcome);
    EXPECT_TRUE(item.outcome.error().starts_with(item.message)) << item.outcome.error();
    // Only messages that start with "Failed" come from a system call, and only those are expected
    // to carry EXDEV.
    if (item.message.starts_with("Failed")) {
      EXPECT_TRUE(has_os_error(item.outcome.error(), EXDEV)) << item.outcome.error();
    }
  }

  // Each rename has its source on one filesystem and its target on the other, so the system
  // refuses it with EXDEV whether or not the target name exists.
  const json calls[] = {
      {{"oldPath", disk + "/clip.mp4"}, {"newPath", drive_path + "/clip.mp4"}, {"noReplace", true}},
      {{"oldPath", disk + "/taken.mp4"}, {"newPath", drive_path + "/rejects/taken.mp4"}, {"noReplace", true}},
      {{"oldPath", drive_path + "/rejects/back.mp4"}, {"newPath", disk + "/back.mp4"}, {"noReplace", true}},
      // The activity log's rotation, the one rename that may replace: across drives it replaces nothing.
      {{"oldPath", disk + "/.velmarinth.log"}, {"newPath", drive_path + "/rejects/taken.mp4"}},
  };
  for (const json& args : calls) {
    SCOPED_TRACE(args.dump());
    const Answer answer = run("rename", args);
    ASSERT_FALSE(answer.ok);
    EXPECT_TRUE(has_os_error(answer.error(), EXDEV)) << answer.error();
  }
  // Both snapshots are unchanged: no copy was made and no source was removed.
  EXPECT_EQ(contents(disk), disk_before);
  EXPECT_EQ(contents(drive_path), drive_before);
}

}  // namespace
}  // namespace vm::test
