/*
 * Checks rename_file, which renames a file inside its own folder and returns either the new path
 * or an error text. Each test makes a fresh TempDir, calls rename_file with a source path and a
 * requested name, then checks the answer, the error text and what is left on disk. The table test
 * pins the name rules: trimming, keeping the source's extension, and the refusals. The other tests
 * cover paths with no parent, system errors, relative paths, NUL bytes, a target that appears
 * between the check and the rename, and a dangling link at the target.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "commands/rename_file.h"
#include "commands/move_into_place.h"
#include "temp_dir.h"

namespace vm {
namespace {

using testing::exists;
using testing::read_file;
using testing::TempDir;

// One row of the rule table; an empty error means the rename must succeed and the file must end up
// under the expected name.
struct RenameCase {
  std::string file;      // existing file in the folder
  std::string new_name;  // as sent
  std::string expected;  // resulting name, or "" for a failure
  std::string error;     // failure text
};

TEST(RenameFile, NameRulesTable) {
  // The rows trace the rules. Whitespace around the name is trimmed, U+3000 and U+00A0 included.
  // The source's extension is appended unless the new name already ends with it in any case, so
  // "Holiday.mov" gives "Holiday.mov.mp4" while "Holiday.MP4" stays. A bare "mp4" has no dot and
  // gets ".mp4". A source with no extension, a trailing dot or only a leading dot adds nothing.
  // Renaming to the source's own name counts as an existing file.
  const RenameCase cases[] = {
      {"clip.mp4", " Holiday ", "Holiday.mp4", ""},
      {"clip.mp4", "Holiday.MP4", "Holiday.MP4", ""},
      {"clip.mp4", "Holiday.mov", "Holiday.mov.mp4", ""},
      {"clip.mp4", "mp4", "mp4.mp4", ""},
      {"clip.mp4", ".mp4", ".mp4", ""},
      {"clip.MKV", "x.mkv", "x.mkv", ""},
      {"clip.MKV", "x", "x.MKV", ""},
      {"noext", "  Other name ", "Other name", ""},
      {"ends.", "new", "new", ""},
      {".hidden", "shown", "shown", ""},
      {"clip.mp4", "\u3000été\u00A0", "été.mp4", ""},
      {"clip.mp4", "   ", "", "New name cannot be empty"},
      {"clip.mp4", "", "", "New name cannot be empty"},
      {"clip.mp4", "a/b", "", "New name cannot contain path separators"},
      {"clip.mp4", "a\\b", "", "New name cannot contain path separators"},
      {"clip.mp4", "/", "", "New name cannot contain path separators"},
      {"clip.mp4", "clip", "", "A file with that name already exists"},
      {"clip.mp4", "clip.mp4", "", "A file with that name already exists"},
  };
  for (const RenameCase& c : cases) {
    SCOPED_TRACE(c.file + " -> [" + c.new_name + "]");
    // A new folder per row keeps one row's result from meeting another row's file.
    TempDir dir;
    const std::string source = dir.write(c.file, "content");
    const Result<std::string> renamed = rename_file(source, c.new_name);
    if (c.error.empty()) {
      ASSERT_TRUE(renamed.ok()) << renamed.error();
      EXPECT_EQ(renamed.value(), dir / c.expected);
      EXPECT_EQ(read_file(dir / c.expected), "content");
      EXPECT_FALSE(exists(source));
    } else {
      ASSERT_FALSE(renamed.ok());
      EXPECT_EQ(renamed.error(), c.error);
      // On failure the source must be left in place with its content.
      EXPECT_EQ(read_file(source), "content");
    }
  }
}

TEST(RenameFile, KeepsThePageSeparatorsInTheAnswer) {
  TempDir dir;
  dir.write("v/clip.mp4");
  // The folder is given with a doubled separator and a "./" segment; the answer keeps the text
  // before the folder as given and drops the "./" segment.
  const Result<std::string> renamed = rename_file(dir.path() + "//v/./clip.mp4", "new");
  ASSERT_TRUE(renamed.ok()) << renamed.error();
  EXPECT_EQ(renamed.value(), dir.path() + "//v/new.mp4");
  EXPECT_TRUE(exists(dir / "v/new.mp4"));
}

// Neither "/" nor the empty path has a parent folder, so both are refused with the same text.
TEST(RenameFile, RootAndEmptyPathHaveNoParent) {
  EXPECT_EQ(rename_file("/", "x").error(), "File has no parent directory");
  EXPECT_EQ(rename_file("", "x").error(), "File has no parent directory");
}

TEST(RenameFile, MissingSourceGivesTheSystemError) {
  TempDir dir;
  const Result<std::string> renamed = rename_file(dir / "gone.mp4", "new");
  ASSERT_FALSE(renamed.ok());
  EXPECT_EQ(renamed.error().rfind("Failed to rename file: ", 0), 0u) << renamed.error();
  // os error 2 is ENOENT: the system's own code is carried at the end of the text.
  EXPECT_TRUE(renamed.error().ends_with("(os error 2)")) << renamed.error();
}

TEST(RenameFile, BareNameRenamesInTheCurrentFolder) {
  TempDir dir;
  dir.write("clip.mp4", "c");
  const std::string previous = std::filesystem::current_path().string();
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  const Result<std::string> renamed = rename_file("clip.mp4", "moved");
  // The old working folder is restored before any assertion that could end the test early, so
  // later tests run in the folder they expect.
  ASSERT_EQ(::chdir(previous.c_str()), 0);
  ASSERT_TRUE(renamed.ok()) << renamed.error();
  // A relative source gives a relative answer, with no folder put in front of it.
  EXPECT_EQ(renamed.value(), "moved.mp4");
  EXPECT_EQ(read_file(dir / "moved.mp4"), "c");
}

TEST(RenameFile, NulIsRefusedBeforeAnySystemCall) {
  TempDir dir;
  const std::string source = dir.write("clip.mp4");
  // A NUL in the name or in the path is refused with EINVAL (os error 22), and neither the source
  // nor a file named by the text before the NUL is touched.
  for (const auto& [path, name] :
       {std::pair{source, std::string("a\0b", 3)}, std::pair{source + std::string("\0x", 2), std::string("new")}}) {
    const Result<std::string> renamed = rename_file(path, name);
    ASSERT_FALSE(renamed.ok());
    EXPECT_EQ(renamed.error().rfind("Failed to rename file: ", 0), 0u) << renamed.error();
    EXPECT_TRUE(renamed.error().ends_with("(os error 22)")) << renamed.error();
  }
  EXPECT_TRUE(exists(source));
  EXPECT_FALSE(exists(dir / "a"));
}

// Another program creates the target after the test for it: the rename must
// refuse, not replace that file.
TEST(RenameFile, TargetCreatedAfterTheCheckIsNeverReplaced) {
  TempDir dir;
  const std::string source = dir.write("clip.mp4", "mine");
  // The hook runs after rename_file has found the target free and before it renames, so the target
  // is created in that gap.
  set_before_rename_hook([&] { dir.write("new.mp4", "theirs"); });
  const Result<std::string> renamed = rename_file(source, "new");
  // Cleared before any assertion, so a failure here cannot leave the hook set for later tests.
  set_before_rename_hook({});
  ASSERT_FALSE(renamed.ok());
  EXPECT_EQ(renamed.error(), "A file with that name already exists");
  EXPECT_EQ(read_file(dir / "new.mp4"), "theirs");
  EXPECT_EQ(read_file(source), "mine");
}

TEST(RenameFile, DanglingSymbolicLinkAtTheTargetIsNotReplaced) {
  TempDir dir;
  const std::string source = dir.write("clip.mp4");
  // exists() uses lstat, so a link counts as present even though it points nowhere; the rename
  // must refuse it in the same way.
  ASSERT_EQ(::symlink("nowhere", (dir / "new.mp4").c_str()), 0);
  const Result<std::string> renamed = rename_file(source, "new");
  ASSERT_FALSE(renamed.ok());
  EXPECT_EQ(renamed.error(), "A file with that name already exists");
  EXPECT_TRUE(exists(source));
}

}  // namespace
}  // namespace vm
