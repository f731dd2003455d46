/*
 * Tests for renaming a clip, moving it into a sibling folder and undoing that move: which folder
 * names are cleaned or refused, which folders are made even when the move then fails, and which
 * errors come back, with the OS error number at the end. A before-rename hook creates the target
 * between the existence check and the rename. refuse_for_testing makes the file system reject
 * no-replace renames and hard links. Every test clears both settings straight after the call under
 * test and before any ASSERT, so a failed assertion cannot leave them on for later tests.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "commands/move_file_to_folder.h"
#include "commands/move_into_place.h"
#include "commands/rename_file.h"
#include "commands/undo_move_file.h"
#include "core/no_replace_rename.h"
#include "temp_dir.h"

namespace vm {
namespace {

using testing::exists;
using testing::read_file;
using testing::TempDir;

// stat follows symlinks, so a link to a folder counts as a folder here; describe relies on that.
bool is_dir(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

TEST(MoveFileToFolder, CleansTheFolderName) {
  struct Case {
    std::string folder_name;
    std::string folder;  // resulting folder, "" when refused
    std::string error;
  };
  // Read together, the rows show the cleaning order: outer whitespace is trimmed first, including
  // non-ASCII spaces, then outer slashes and backslashes, once each. So "/ x /" keeps its inner
  // spaces as " x ". Any slash, backslash or NUL left inside, or a result of "", "." or "..", is
  // refused. The message quotes the cleaned name, which is why "///" gives an empty name after the
  // colon.
  const Case cases[] = {
      {"reject", "reject", ""},
      {"  /\\reject\\/  ", "reject", ""},
      {"/ x /", " x ", ""},
      {"\u00A0dest\u3000", "dest", ""},
      {"back\\slash", "", "Invalid folder name: back\\slash"},
      {"a/b", "", "Invalid folder name: a/b"},
      {"///", "", "Invalid folder name: "},
      {"    ", "", "Invalid folder name: "},
      {"..", "", "Invalid folder name: .."},
      {".", "", "Invalid folder name: ."},
      {"/../", "", "Invalid folder name: .."},
      {std::string("a\0b", 3), "", "Invalid folder name: " + std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("[" + c.folder_name + "]");
    // A fresh directory for each case, so one case's folder or moved clip cannot affect the next.
    TempDir dir;
    const std::string source = dir.write("clips/a.mp4", "clip");
    const Result<std::string> moved = move_file_to_folder(source, c.folder_name);
    if (c.error.empty()) {
      ASSERT_TRUE(moved.ok()) << moved.error();
      EXPECT_EQ(moved.value(), dir / ("clips/" + c.folder + "/a.mp4"));
      EXPECT_EQ(read_file(moved.value()), "clip");
      EXPECT_FALSE(exists(source));
    } else {
      ASSERT_FALSE(moved.ok());
      EXPECT_EQ(moved.error(), c.error);
      EXPECT_TRUE(exists(source));
    }
  }
}

TEST(MoveFileToFolder, ReusesAnExistingFolderAndCreatesMissingOnes) {
  TempDir dir;
  // The first move creates "reject" and the second finds it already there.
  ASSERT_TRUE(move_file_to_folder(dir.write("a.mp4"), "reject").ok());
  const Result<std::string> moved = move_file_to_folder(dir.write("b.mp4"), "reject");
  ASSERT_TRUE(moved.ok()) << moved.error();
  EXPECT_EQ(moved.value(), dir / "reject/b.mp4");

  // Folders above the destination are made too, before the move is refused.
  const Result<std::string> gone = move_file_to_folder(dir / "missing/deeper/c.mp4", "reject");
  ASSERT_FALSE(gone.ok());
  EXPECT_TRUE(gone.error().ends_with("(os error 2)")) << gone.error();
  EXPECT_TRUE(is_dir(dir / "missing/deeper/reject"));
}

TEST(MoveFileToFolder, RefusedMoveLeavesTheNewFolderBehind) {
  TempDir dir;
  const std::string source = dir.write("a.mp4", "mine");
  // The name is taken before the call, so this is the plain existence check, not the race.
  dir.write("dest/a.mp4", "theirs");
  const Result<std::string> moved = move_file_to_folder(source, "dest");
  ASSERT_FALSE(moved.ok());
  EXPECT_EQ(moved.error(), "A file with that name already exists in the destination folder");
  EXPECT_EQ(read_file(dir / "dest/a.mp4"), "theirs");
  EXPECT_EQ(read_file(source), "mine");

  // A path without a file name fails after the folder was made.
  const Result<std::string> no_name = move_file_to_folder(dir / "sub/..", "made");
  ASSERT_FALSE(no_name.ok());
  EXPECT_EQ(no_name.error(), "File has no filename");
  EXPECT_TRUE(is_dir(dir / "sub/made"));
}

TEST(MoveFileToFolder, MissingSourceStillCreatesTheFolder) {
  TempDir dir;
  // Unlike the NUL case below, a source that is simply missing only fails at the rename, after the
  // folder exists.
  const Result<std::string> moved = move_file_to_folder(dir / "gone.mp4", "reject");
  ASSERT_FALSE(moved.ok());
  EXPECT_EQ(moved.error().rfind("Failed to move file: ", 0), 0u) << moved.error();
  EXPECT_TRUE(moved.error().ends_with("(os error 2)"));
  EXPECT_TRUE(is_dir(dir / "reject"));
}

TEST(MoveFileToFolder, AFileInPlaceOfTheFolderFailsCreation) {
  TempDir dir;
  const std::string source = dir.write("a.mp4");
  // A regular file sits at the folder's name, so creating the folder fails with EEXIST (17) and
  // the source stays put.
  dir.write("reject", "not a folder");
  const Result<std::string> moved = move_file_to_folder(source, "reject");
  ASSERT_FALSE(moved.ok());
  EXPECT_EQ(moved.error().rfind("Failed to create destination folder: ", 0), 0u) << moved.error();
  EXPECT_TRUE(moved.error().ends_with("(os error 17)")) << moved.error();
  EXPECT_TRUE(exists(source));
}

TEST(MoveFileToFolder, RootHasNoParentAndNulIsRefused) {
  EXPECT_EQ(move_file_to_folder("/", "reject").error(), "File has no parent directory");
  TempDir dir;
  // The NUL fails the move with EINVAL (22) without leaving a "reject" folder behind.
  const Result<std::string> moved = move_file_to_folder(dir / std::string("a\0b", 3), "reject");
  ASSERT_FALSE(moved.ok());
  EXPECT_EQ(moved.error().rfind("Failed to move file: ", 0), 0u);
  EXPECT_TRUE(moved.error().ends_with("(os error 22)"));
  EXPECT_FALSE(exists(dir / "reject"));
}

TEST(MoveFileToFolder, TargetCreatedAfterTheCheckIsNeverReplaced) {
  TempDir dir;
  const std::string source = dir.write("a.mp4", "mine");
  // The hook plants a file at the target after the command has found the name free, so only the
  // no-replace rename can refuse it.
  set_before_rename_hook([&] { dir.write("reject/a.mp4", "theirs"); });
  const Result<std::string> moved = move_file_to_folder(source, "reject");
  set_before_rename_hook({});
  ASSERT_FALSE(moved.ok());
  EXPECT_EQ(moved.error(), "A file with that name already exists in the destination folder");
  EXPECT_EQ(read_file(dir / "reject/a.mp4"), "theirs");
  EXPECT_EQ(read_file(source), "mine");
}

TEST(MoveAndUndo, RoundTripKeepsThePageText) {
  TempDir dir;
  dir.write("clips/a.mp4", "clip");
  // The doubled slash shows that both results are built from the text the caller sent, not from a
  // normalised path. The undo also leaves the now-empty "reject" folder in place.
  const std::string sent = dir.path() + "//clips/a.mp4";
  const Result<std::string> moved = move_file_to_folder(sent, "reject");
  ASSERT_TRUE(moved.ok()) << moved.error();
  EXPECT_EQ(moved.value(), dir.path() + "//clips/reject/a.mp4");
  const Result<std::string> restored = undo_move_file(moved.value());
  ASSERT_TRUE(restored.ok()) << restored.error();
  EXPECT_EQ(restored.value(), dir.path() + "//clips/a.mp4");
  EXPECT_EQ(read_file(dir / "clips/a.mp4"), "clip");
  EXPECT_TRUE(is_dir(dir / "clips/reject"));
}

TEST(UndoMoveFile, PathsWithoutEnoughParents) {
  struct Case {
    std::string path;
    std::string error;
  };
  // Undo needs the file's folder and that folder's parent. "" and "/" have no parent at all; the
  // parent of "/a.mp4" is "/", and the parent of "a.mp4" is empty, so neither has a second level;
  // "/x/.." ends in "..", which counts as no file name.
  const Case cases[] = {
      {"/", "File has no parent directory"},
      {"", "File has no parent directory"},
      {"/a.mp4", "Folder has no parent directory"},
      {"a.mp4", "Folder has no parent directory"},
      {"/x/..", "File has no filename"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Result<std::string> restored = undo_move_file(c.path);
    ASSERT_FALSE(restored.ok());
    EXPECT_EQ(restored.error(), c.error);
  }
}

TEST(UndoMoveFile, RefusesAnExistingFileAndKeepsBoth) {
  TempDir dir;
  const std::string moved = dir.write("reject/a.mp4", "moved");
  // The original name is taken before the call, so the existence check refuses and both files keep
  // their content.
  dir.write("a.mp4", "other");
  const Result<std::string> restored = undo_move_file(moved);
  ASSERT_FALSE(restored.ok());
  EXPECT_EQ(restored.error(), "A file with that name already exists in the original folder");
  EXPECT_EQ(read_file(moved), "moved");
  EXPECT_EQ(read_file(dir / "a.mp4"), "other");
}

TEST(UndoMoveFile, TargetCreatedAfterTheCheckIsNeverReplaced) {
  TempDir dir;
  const std::string moved = dir.write("reject/a.mp4", "moved");
  set_before_rename_hook([&] { dir.write("a.mp4", "theirs"); });
  const Result<std::string> restored = undo_move_file(moved);
  set_before_rename_hook({});
  ASSERT_FALSE(restored.ok());
  EXPECT_EQ(restored.error(), "A file with that name already exists in the original folder");
  EXPECT_EQ(read_file(dir / "a.mp4"), "theirs");
  EXPECT_EQ(read_file(moved), "moved");
}

TEST(UndoMoveFile, MissingFileAndNulGiveRestoreErrors) {
  TempDir dir;
  const Result<std::string> missing = undo_move_file(dir / "reject/gone.mp4");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().rfind("Failed to restore file: ", 0), 0u);
  EXPECT_TRUE(missing.error().ends_with("(os error 2)"));
  // The explicit length 13 keeps the embedded NUL in the string.
  const Result<std::string> nul = undo_move_file(dir / std::string("reject/a\0.mp4", 13));
  ASSERT_FALSE(nul.ok());
  EXPECT_EQ(nul.error().rfind("Failed to restore file: ", 0), 0u);
  EXPECT_TRUE(nul.error().ends_with("(os error 22)"));
}

// On a file system that refuses both the no-replace rename and hard links,
// sorting, undoing and renaming still work and still refuse a taken name.
TEST(MoveFileToFolder, WorksWhereTheFileSystemRefusesAtomicRenamesAndLinks) {
  TempDir dir;
  const std::string clip = dir.write("a.mp4", "mine");
  // EINVAL and EPERM are the errors the test's comment gives for the refused no-replace rename and
  // hard links, so the commands must take a path that still refuses a taken name.
  refuse_for_testing(EINVAL, EPERM);
  const Result<std::string> moved = move_file_to_folder(clip, "reject");
  // Undo runs only if the move worked; otherwise the move's error is carried along so the ASSERT
  // below reports it.
  const Result<std::string> back = moved ? undo_move_file(moved.value()) : moved;
  // "theirs" is planted at the target before the second move, so the fallback path must still
  // refuse it.
  dir.write("reject/a.mp4", "theirs");
  const Result<std::string> refused = move_file_to_folder(clip, "reject");
  refuse_for_testing(0, 0);
  ASSERT_TRUE(moved.ok()) << moved.error();
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(read_file(clip), "mine");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "A file with that name already exists in the destination folder");
  EXPECT_EQ(read_file(dir / "reject/a.mp4"), "theirs");
}

// Whatever holds the target's name, and whenever it came (before the test of
// the target or between that test and the rename), on a file system with or
// without atomic no-replace renames and links: each command refuses with its
// own words, and the clip and the thing in its way stay as they were.
TEST(FileCommands, NeverReplaceWhatHoldsTheTargetsName) {
  // Kinds of thing that can hold the target's name; a dangling link exists for lstat but not for
  // stat, so it catches checks that follow links.
  enum class Kind { File, Folder, EmptyFolder, LinkToFile, DanglingLink };
  const auto put = [](const std::string& path, const std::string& content) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
  };
  // An ASSERT inside this lambda returns only from the lambda, so the case goes on and fails at
  // the later checks.
  const auto make = [&put](Kind kind, const std::string& path) {
    switch (kind) {
      case Kind::File:
        put(path, "theirs");
        break;
      case Kind::Folder:
        put(path + "/inside", "theirs");
        break;
      case Kind::EmptyFolder:
        ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
        break;
      case Kind::LinkToFile:
        put(path + ".real", "theirs");
        ASSERT_EQ(::symlink((path + ".real").c_str(), path.c_str()), 0);
        break;
      case Kind::DanglingLink:
        ASSERT_EQ(::symlink("nowhere", path.c_str()), 0);
        break;
    }
  };
  // Uses lstat so a link is reported as a link, not as what it points to. Each kind gets a
  // distinct text, which lets the before-and-after comparison notice a replaced or changed target.
  const auto describe = [](const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return std::string("nothing");
    if (S_ISLNK(info.st_mode)) return "link to " + (is_dir(path) ? std::string("a folder") : read_file(path));
    if (S_ISDIR(info.st_mode)) return exists(path + "/inside") ? read_file(path + "/inside") : std::string("folder");
    return read_file(path);
  };
  struct Command {
    std::string name;
    std::string clip;    // where the clip is, relative to the folder
    std::string target;  // what the command moves it to
    std::function<Result<std::string>(const std::string&)> run;
    std::string refusal;
  };
  // Each command's clip and target are arranged so the clip's folder and the target's folder both
  // exist before the call.
  const Command commands[] = {
      {"rename", "clip.mp4", "new.mp4", [](const std::string& clip) { return rename_file(clip, "new"); },
       "A file with that name already exists"},
      {"move", "clip.mp4", "reject/clip.mp4",
       [](const std::string& clip) { return move_file_to_folder(clip, "reject"); },
       "A file with that name already exists in the destination folder"},
      {"undo", "reject/clip.mp4", "clip.mp4", [](const std::string& clip) { return undo_move_file(clip); },
       "A file with that name already exists in the original folder"},
  };
  // 2 file-system modes × 3 commands × 5 kinds × 2 timings make 60 cases, each in its own
  // directory.
  for (const bool refusing : {false, true}) {
    for (const Command& command : commands) {
      for (const Kind kind : {Kind::File, Kind::Folder, Kind::EmptyFolder, Kind::LinkToFile, Kind::DanglingLink}) {
        for (const bool in_the_window : {false, true}) {
          SCOPED_TRACE(command.name + ", kind " + std::to_string(static_cast<int>(kind)) +
                       (in_the_window ? ", made after the test" : ", there before") +
                       (refusing ? ", on a file system without atomic renames or links" : ""));
          TempDir dir;
          const std::string clip = dir.write(command.clip, "mine");
          ::mkdir((dir / "reject").c_str(), 0755);
          const std::string target = dir / command.target;
          if (in_the_window) {
            set_before_rename_hook([&] { make(kind, target); });
          } else {
            make(kind, target);
          }
          // In the window case the target does not exist yet, so there is nothing to snapshot;
          // only the check below that the clip's content never landed there applies.
          const std::string theirs = in_the_window ? std::string() : describe(target);
          if (refusing) refuse_for_testing(EINVAL, EPERM);
          const Result<std::string> outcome = command.run(clip);
          // Both settings are cleared before the ASSERTs, so a failing case cannot change the
          // cases that follow.
          refuse_for_testing(0, 0);
          set_before_rename_hook({});
          ASSERT_FALSE(outcome.ok()) << outcome.value();
          EXPECT_EQ(outcome.error(), command.refusal);
          EXPECT_EQ(read_file(clip), "mine");
          if (!in_the_window) {
            EXPECT_EQ(describe(target), theirs);
          }
          // Whatever the kind or timing, the target must not now hold the clip.
          EXPECT_NE(describe(target), "mine");
        }
      }
    }
  }
}

}  // namespace
}  // namespace vm
