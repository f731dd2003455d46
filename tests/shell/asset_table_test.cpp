// The embedded page: every file of the build is found by its exact path and
// decompresses to its bytes; a path one byte off finds nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/assets/asset_table.h"

namespace vm::shell::assets {
const AssetTable& fixture_assets();
}

namespace {

namespace fs = std::filesystem;
using namespace vm::shell::assets;

struct PageFile {
  std::string path;
  std::string body;
};

// Collects regular files only, each named "/" plus its path relative to root with forward slashes,
// the form the table's keys are compared in.
std::vector<PageFile> files_of(const fs::path& root) {
  std::vector<PageFile> files;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    if (!item.is_regular_file()) continue;
    std::ifstream in(item.path(), std::ios::binary);
    std::ostringstream body;
    body << in.rdbuf();
    files.push_back({"/" + fs::relative(item.path(), root).generic_string(), body.str()});
  }
  return files;
}

// Six near misses: a byte added, the last byte dropped, the last byte's low bit flipped, the 0x20
// bit of the first character after the slash flipped (letter case for ASCII letters), the leading
// slash dropped, and a trailing NUL. The path needs at least one character after the slash.
std::vector<std::string> one_byte_off(const std::string& path) {
  std::string changed_last = path;
  changed_last.back() = static_cast<char>(changed_last.back() ^ 0x01);
  std::string changed_first = path;
  changed_first[1] = static_cast<char>(changed_first[1] ^ 0x20);
  return {path + "x", path.substr(0, path.size() - 1), changed_last, changed_first, path.substr(1), path + '\0'};
}

void expect_table_matches(const AssetTable& table, const fs::path& root) {
  const auto files = files_of(root);
  ASSERT_FALSE(files.empty());
  // Equal counts mean the table holds no entries beyond the folder's files.
  EXPECT_EQ(asset_count(table), files.size());
  for (const PageFile& file : files) {
    SCOPED_TRACE(file.path);
    const AssetEntry* entry = find_asset(table, file.path);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->path, file.path);
    auto body = decompress(*entry);
    ASSERT_TRUE(body.ok()) << body.error();
    EXPECT_EQ(body.value(), file.body);
    for (const std::string& near : one_byte_off(file.path)) {
      const AssetEntry* other = find_asset(table, near);
      // A near path may name another real file, so a match counts only when its path is exactly
      // that string.
      EXPECT_TRUE(other == nullptr || other->path == near) << "found " << near;
    }
  }
}

TEST(AssetTable, EveryFileOfThePageIsFoundByItsExactPath) { expect_table_matches(embedded_assets(), VM_PAGE_DIR); }

TEST(AssetTable, EveryFileOfTheFixturePageIsFoundByItsExactPath) {
  expect_table_matches(fixture_assets(), VM_FIXTURE_PAGE);
}

TEST(AssetTable, UnknownPathsFindNothing) {
  // Even "/" and paths differing only in case or by a doubled slash are absent, since lookups use
  // the exact path.
  for (const char* path : {"", "/", "index.html", "/INDEX.HTML", "/index.htm", "/nothing/here.js", "//index.html"}) {
    EXPECT_EQ(find_asset(fixture_assets(), path), nullptr) << path;
  }
}

TEST(AssetTable, AnEmptyTableFindsNothing) {
  // A value-initialized table has no entries.
  const AssetTable empty{};
  EXPECT_EQ(find_asset(empty, "/index.html"), nullptr);
  EXPECT_EQ(asset_count(empty), 0u);
}

}  // namespace
