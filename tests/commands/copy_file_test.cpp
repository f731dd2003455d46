/*
 * Tests copy_file_to_clipboard against a fake writer that records each list of paths it is handed
 * and can be set to fail. The path reaches the writer exactly as sent, only a path that leads to a
 * regular file reaches it at all, and a writer error comes back under a prefix.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "commands/copy_file_to_clipboard.h"
#include "temp_dir.h"

namespace vm {
namespace {

using testing::TempDir;

class FakeClipboard : public ClipboardWriter {
 public:
  // Records the call before failing, so a test sees the writer was reached even when it errs.
  Result<void> set_files(const std::vector<std::string>& paths) override {
    calls.push_back(paths);
    if (!error.empty()) return fail(error);
    return {};
  }
  std::vector<std::vector<std::string>> calls;
  std::string error;
};

TEST(CopyFileToClipboard, HandsTheWriterThePathAsSent) {
  TempDir dir;
  dir.write("clip.mp4");
  FakeClipboard clipboard;
  // The doubled slash and "./" stay in: the writer must get the text unchanged, not a normalised
  // path.
  const std::string sent = dir.path() + "//./clip.mp4";
  ASSERT_TRUE(copy_file_to_clipboard(sent, clipboard).ok());
  ASSERT_EQ(clipboard.calls.size(), 1u);
  EXPECT_EQ(clipboard.calls[0], std::vector<std::string>{sent});
}

TEST(CopyFileToClipboard, OnlyRegularFilesAreCopied) {
  TempDir dir;
  const std::string file = dir.write("clip.mp4");
  // A symlink to the regular file, which is copied, and a fifo, which is not.
  ASSERT_EQ(::symlink(file.c_str(), (dir / "link.mp4").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  FakeClipboard clipboard;
  EXPECT_TRUE(copy_file_to_clipboard(dir / "link.mp4", clipboard).ok());  // the link's file
  for (const std::string& path :
       {dir.path(), dir / "gone.mp4", dir / "fifo", std::string(""), file + std::string("\0x", 2)}) {
    const Result<void> copied = copy_file_to_clipboard(path, clipboard);
    ASSERT_FALSE(copied.ok());
    EXPECT_EQ(copied.error(), "Not a file: " + path);
  }
  // Only the link's call reached the writer; no rejected path did.
  EXPECT_EQ(clipboard.calls.size(), 1u);
}

TEST(CopyFileToClipboard, WriterFailureIsPrefixed) {
  TempDir dir;
  FakeClipboard clipboard;
  clipboard.error = "set files error, code = OSError(5): busy";
  const Result<void> copied = copy_file_to_clipboard(dir.write("a.mp4"), clipboard);
  ASSERT_FALSE(copied.ok());
  // The writer's message is kept whole after the prefix.
  EXPECT_EQ(copied.error(), "Failed to copy file: set files error, code = OSError(5): busy");
}

}  // namespace
}  // namespace vm
