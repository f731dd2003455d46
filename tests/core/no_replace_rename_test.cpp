// The no-replace rename on file systems that refuse its usual ways: the
// seam makes renameat2's flag and hard links fail as some FUSE and network
// mounts do, and the rename must still move files and folders without ever
// replacing anything or leaving anything behind.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "core/no_replace_rename.h"

namespace vm {
namespace {

namespace fs = std::filesystem;

// A fresh directory from mkdtemp that is removed with all its content when the object dies, so
// each parameterised run starts empty.
class Folder {
 public:
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "vm-rename-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer in place, and the path it returns is kept.
    path_ = ::mkdtemp(pattern.data());
  }
  ~Folder() { fs::remove_all(path_); }
  // Joins with a plain "/", so a name such as "clips/a.mp4" reaches into a subfolder.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  std::string write(const std::string& name, const std::string& content) const {
    std::ofstream(*this / name) << content;
    return *this / name;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(*this / name);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Counts only the folder's direct entries; tests use it to show that nothing extra was left
  // beside the expected files.
  std::size_t count() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(path_), {})); }

 private:
  std::string path_;
};

// The errors the seam gives for renameat2's no-replace flag and for link; 0 means that way works.
struct Refusal {
  int rename_error;
  int link_error;
};

class RefusingFileSystem : public ::testing::TestWithParam<Refusal> {
 protected:
  void SetUp() override { refuse_for_testing(GetParam().rename_error, GetParam().link_error); }
  // Resets both to 0 so that later tests see the file system's real behaviour.
  void TearDown() override { refuse_for_testing(0, 0); }
  Folder dir;
};

TEST_P(RefusingFileSystem, MovesAFileToAFreeName) {
  const std::string from = dir.write("a.mp4", "mine");
  ASSERT_EQ(rename_no_replace(from, dir / "b.mp4"), 0);
  EXPECT_FALSE(fs::exists(from));
  EXPECT_EQ(dir.read("b.mp4"), "mine");
  // One entry, b.mp4: the source and any temporary name are gone.
  EXPECT_EQ(dir.count(), 1u) << "no reservation or link is left behind";
}

TEST_P(RefusingFileSystem, NeverReplacesAnExistingTarget) {
  const std::string from = dir.write("a.mp4", "mine");
  dir.write("b.mp4", "theirs");
  // The link points nowhere, so a check that follows links would find the name free; the rename
  // must still answer EEXIST.
  ASSERT_EQ(::symlink("nowhere", (dir / "dangling").c_str()), 0);
  EXPECT_EQ(rename_no_replace(from, dir / "b.mp4"), EEXIST);
  EXPECT_EQ(rename_no_replace(from, dir / "dangling"), EEXIST);
  EXPECT_EQ(dir.read("a.mp4"), "mine");
  EXPECT_EQ(dir.read("b.mp4"), "theirs");
  EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
}

TEST_P(RefusingFileSystem, AFailedMoveLeavesNoReservation) {
  // The source is missing, so the move fails with ENOENT and must not leave a b.mp4 behind.
  EXPECT_EQ(rename_no_replace(dir / "missing.mp4", dir / "b.mp4"), ENOENT);
  fs::create_directory(dir / "folder");
  const std::string from = dir.write("a.mp4", "mine");
  // A file cannot take the place of a folder's reservation, nor go where no folder is.
  EXPECT_NE(rename_no_replace(from, dir / "nowhere/b.mp4"), 0);
  // Two entries, "folder" and a.mp4: neither failed move left anything.
  EXPECT_EQ(dir.count(), 2u);
  EXPECT_EQ(dir.read("a.mp4"), "mine");
}

TEST_P(RefusingFileSystem, MovesAFolderWithItsContent) {
  fs::create_directory(dir / "clips");
  dir.write("clips/a.mp4", "mine");
  fs::create_directory(dir / "taken");
  ASSERT_EQ(rename_no_replace(dir / "clips", dir / "sorted"), 0);
  EXPECT_EQ(dir.read("sorted/a.mp4"), "mine");
  fs::create_directory(dir / "other");
  // "taken" is empty, yet the rename still answers EEXIST.
  EXPECT_EQ(rename_no_replace(dir / "other", dir / "taken"), EEXIST) << "not even an empty folder is replaced";
  EXPECT_TRUE(fs::is_directory(dir / "other"));
}

std::string refusal_name(const ::testing::TestParamInfo<Refusal>& info) {
  // strerrorname_np gives the symbolic name of an errno, so {EINVAL, EPERM} gives
  // "rename_EINVAL_link_EPERM" and {0, 0} gives "rename_works_link_works".
  const auto name = [](int error) { return error == 0 ? std::string("works") : std::string(strerrorname_np(error)); };
  return "rename_" + name(info.param.rename_error) + "_link_" + name(info.param.link_error);
}

// Six refusals, so each of the four tests runs six times.
INSTANTIATE_TEST_SUITE_P(Refusals, RefusingFileSystem,
                         ::testing::Values(Refusal{0, 0}, Refusal{EINVAL, 0}, Refusal{EINVAL, EPERM},
                                           Refusal{ENOSYS, ENOSYS}, Refusal{ENOTSUP, EPERM}, Refusal{EINVAL, ENOTSUP}),
                         refusal_name);

}  // namespace
}  // namespace vm
