/*
 * Checks the string helpers from core/path_ops against tables of inputs and expected results, with
 * no file system involved. Parent, file name and extension are tested together for each path, with
 * a missing part kept distinct from an empty one. Join and the inside-a-folder test are plain
 * string rules. Trimming and lower-casing follow Unicode while bytes that are not UTF-8 pass
 * through as they are.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/path_ops.h"

namespace vm {
namespace {

using Opt = std::optional<std::string>;

// Turns an optional view into an owned optional string, so each result compares with the table and
// an absent part stays nullopt rather than becoming "".
Opt opt(std::optional<std::string_view> v) { return v ? Opt(std::string(*v)) : std::nullopt; }

// A nullopt field means the path has no such part, which is not the same as an empty one: "a.mp4"
// has the parent "" but "/" has none.
struct PathCase {
  std::string path;
  Opt parent;
  Opt file_name;
  Opt extension;
};

// A trailing slash is dropped before splitting, so "/clips/sub/" names "sub"; "." and ".." have no
// file name; a leading dot is not an extension; a trailing dot gives the empty extension; a
// leading "//" is kept.
TEST(PathOps, ParentFileNameAndExtension) {
  const PathCase cases[] = {
      {"/clips/a.mp4", "/clips", "a.mp4", "mp4"},
      {"/a.mp4", "/", "a.mp4", "mp4"},
      {"/", std::nullopt, std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt, std::nullopt},
      {"a.mp4", "", "a.mp4", "mp4"},
      {"clips//a.mp4", "clips", "a.mp4", "mp4"},
      {"/clips/./a.mp4", "/clips", "a.mp4", "mp4"},
      {"/clips/sub/", "/clips", "sub", std::nullopt},
      {"/clips/..", "/clips", std::nullopt, std::nullopt},
      {"./a", ".", "a", std::nullopt},
      {".", "", std::nullopt, std::nullopt},
      {"/clips/.hidden", "/clips", ".hidden", std::nullopt},
      {"/clips/clip.", "/clips", "clip.", ""},
      {"/clips/a.b.MP4", "/clips", "a.b.MP4", "MP4"},
      {"/clips/back\\slash.mp4", "/clips", "back\\slash.mp4", "mp4"},
      {"//double//root", "//double", "root", std::nullopt},
  };
  for (const PathCase& c : cases) {
    // Adds the path to the message of any failure inside this loop pass.
    SCOPED_TRACE(c.path);
    EXPECT_EQ(opt(path_parent(c.path)), c.parent);
    EXPECT_EQ(opt(path_file_name(c.path)), c.file_name);
    EXPECT_EQ(opt(path_extension(c.path)), c.extension);
  }
}

// An absolute second part replaces the first, a trailing slash is not doubled, and a backslash
// counts as an ordinary character.
TEST(PathOps, Join) {
  EXPECT_EQ(path_join("/clips", "a"), "/clips/a");
  EXPECT_EQ(path_join("/clips/", "a"), "/clips/a");
  EXPECT_EQ(path_join("", "a"), "a");
  EXPECT_EQ(path_join("/", "a"), "/a");
  EXPECT_EQ(path_join("c:\\x", "a"), "c:\\x/a");
  EXPECT_EQ(path_join("/clips", "/abs"), "/abs");
}

// Doubled slashes and "." are ignored, but a ".." in either path gives false; the folder itself is
// not inside, "/cache/apple" does not match "/cache/app", and relative paths are never inside.
TEST(PathOps, InsideAFolder) {
  struct Case {
    const char* path;
    const char* folder;
    bool inside;
  };
  const Case cases[] = {
      {"/cache/app/thumbs/a.jpg", "/cache/app", true},
      {"/cache/app/a.jpg", "/cache/app/", true},
      {"/cache//app/./a.jpg", "/cache/app", true},
      {"/cache/app", "/cache/app", false},
      {"/cache/app/", "/cache/app", false},
      {"/cache/apple/a.jpg", "/cache/app", false},
      {"/cache/app/../elsewhere/a.jpg", "/cache/app", false},
      {"/cache/app/a.jpg", "/cache/x/../app", false},
      {"cache/app/a.jpg", "cache/app", false},
      {"/a.jpg", "/", true},
      {"/", "/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(path_is_inside(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
}

TEST(PathOps, TrimRemovesUnicodeWhiteSpaceAtBothEndsOnly) {
  EXPECT_EQ(trim_white_space("  a b  "), "a b");
  EXPECT_EQ(trim_white_space("\t\n\u00A0\u3000clip\u2028\u202F"), "clip");
  EXPECT_EQ(trim_white_space("\u200B x"), "\u200B x");  // zero-width space is not White_Space
  EXPECT_EQ(trim_white_space("   "), "");
  // The lone 0xFF is kept and only the trailing space goes.
  EXPECT_EQ(trim_white_space("\xff "), "\xff");
}

TEST(PathOps, LowerCaseIsUnicode) {
  EXPECT_EQ(to_lower_case("Holiday.MP4"), "holiday.mp4");
  EXPECT_EQ(to_lower_case("ÉTÉ.MKV"), "été.mkv");
  EXPECT_EQ(to_lower_case("ΣΟΦΊΑ"), "σοφία");
  // Text around bytes that are not UTF-8 is still mapped in full; those
  // bytes, and NUL, stay as they are.
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"A\xffZ", "a\xffz"},
      {"\xC3\x89T\xE2\x82\xC3\x89", "\xC3\xA9t\xE2\x82\xC3\xA9"},        // ÉT, a cut character, É
      {"\xCE\xA3\xCE\x9F\xCE\xA3\xFF", "\xCF\x83\xCE\xBF\xCF\x82\xFF"},  // ΣΟΣ: a final sigma before the byte
      {std::string("MP\0\xC3\x89", 5), std::string("mp\0\xC3\xA9", 5)},
  };
  // Each failure prints its input bytes.
  for (const Case& c : cases) EXPECT_EQ(to_lower_case(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace vm
