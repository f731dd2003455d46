/*
 * Checks the clipboard forms of a file list. The drop-files block is a 20-byte header, each path
 * in UTF-16LE ended by a zero unit, and one more zero unit at the end. Paths become file URIs with
 * percent-encoding, and relative ones are joined to a given folder. The text uri-list and the
 * GNOME copied-files form are built from those URIs.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "commands/clipboard_formats.h"

namespace vm {
namespace {

TEST(ClipboardFormats, DropFilesBlockOfTheDocumentedExample) {
  // The header begins with its own size, 20, as a little-endian 32-bit value and has 1 at byte 16;
  // the 8-character path takes 16 bytes plus a 2-byte terminator, and the list ends with 2 more:
  // 20 + 18 + 2 = 40.
  const std::vector<std::uint8_t> expected = {
      20,  0, 0,   0, 0,    0, 0,   0, 0,   0, 0,   0, 0,   0, 0,   0, 1, 0, 0, 0,  // header
      'C', 0, ':', 0, '\\', 0, 'a', 0, '.', 0, 'm', 0, 'p', 0, '4', 0, 0, 0,        // end of the path
      0,   0,                                                                       // end of the list
  };
  EXPECT_EQ(drop_files_block({"C:\\a.mp4"}), expected);
  EXPECT_EQ(drop_files_block({"C:\\a.mp4"}).size(), 40u);
}

TEST(ClipboardFormats, DropFilesBlockSizesAndUnits) {
  // Two paths, forward slashes kept, a character outside the BMP as a pair.
  const std::vector<std::uint8_t> block = drop_files_block({"C:/x", "\xF0\x9F\x8E\xAC"});
  // 22 fixed bytes (header plus final terminator) and 2 per unit: "C:/x" is 4 units plus its
  // terminator, the emoji a surrogate pair plus its terminator, so 22 + 2 * (5 + 3) = 38.
  ASSERT_EQ(block.size(), 22u + 2 * ((4 + 1) + (2 + 1)));
  // Units start right after the header, so the third unit, "/", lands at byte 20 + 2 * 2 = 24.
  EXPECT_EQ(block[20], 'C');
  EXPECT_EQ(block[24], '/');
  // U+1F3AC -> D83C DFAC, little-endian.
  EXPECT_EQ(block[30], 0x3C);
  EXPECT_EQ(block[31], 0xD8);
  EXPECT_EQ(block[32], 0xAC);
  EXPECT_EQ(block[33], 0xDF);
  // No paths leaves only the header and the final terminator.
  EXPECT_EQ(drop_files_block({}).size(), 22u);
  // Bytes that are not UTF-8 count as U+FFFD, one unit each.
  const std::vector<std::uint8_t> bad = drop_files_block({"\xff"});
  // One replacement unit plus two terminators: 20 + 2 + 2 + 2 = 26.
  ASSERT_EQ(bad.size(), 26u);
  EXPECT_EQ(bad[20], 0xFD);
  EXPECT_EQ(bad[21], 0xFF);
}

TEST(ClipboardFormats, FileUriPercentEncoding) {
  struct Case {
    std::string path;
    std::string uri;
  };
  const Case cases[] = {
      {"/clips/a.mp4", "file:///clips/a.mp4"},
      {"/clips/a b#1?%.mp4", "file:///clips/a%20b%231%3F%25.mp4"},
      {"/été/ü.mkv", "file:///%C3%A9t%C3%A9/%C3%BC.mkv"},
      {"/x/back\\slash\"<>", "file:///x/back%5Cslash%22%3C%3E"},
      {"/keep/-._~!$&'()*+,;=:@", "file:///keep/-._~!$&'()*+,;=:@"},
      {"/raw/\xff\n", "file:///raw/%FF%0A"},
      {"rel/a.mp4", "file:///home/u/rel/a.mp4"},
      {"a.mp4", "file:///home/u/a.mp4"},
  };
  // "/home/u" is the folder relative paths are joined to.
  for (const Case& c : cases) EXPECT_EQ(file_uri(c.path, "/home/u"), c.uri) << c.path;
  // A base of "/" gives no doubled slash.
  EXPECT_EQ(file_uri("a", "/"), "file:///a");
}

TEST(ClipboardFormats, UriListAndGnomeCopiedFiles) {
  const std::vector<std::string> paths = {"/a b.mp4", "rel.mp4"};
  // The uri-list ends every URI with CRLF, the last included; the GNOME form starts with "copy"
  // and joins with LF, with no trailing newline.
  EXPECT_EQ(uri_list_bytes(paths, "/cwd"), "file:///a%20b.mp4\r\nfile:///cwd/rel.mp4\r\n");
  EXPECT_EQ(gnome_copied_files_bytes(paths, "/cwd"), "copy\nfile:///a%20b.mp4\nfile:///cwd/rel.mp4");
  // Absolute paths need no folder argument.
  EXPECT_EQ(gnome_copied_files_bytes({"/x"}), "copy\nfile:///x");
  EXPECT_EQ(uri_list_bytes({"/x"}), "file:///x\r\n");
}

}  // namespace
}  // namespace vm
