// Text decoding and path joining: tables of cases.
#include <cstdlib>

#include <glib.h>
#include <gtest/gtest.h>

#include "fake_host.h"
#include "plugins/common/utf8_lossy.h"
#include "plugins/paths/paths_plugin.h"

namespace vm::test {
namespace {

TEST(Utf8Lossy, ReplacesEachMaximalIllFormedSequenceOnce) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::string r = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"plain", "plain"},
      {"\xC3\xA9", "\xC3\xA9"},
      {"\xF0\x9F\x8E\xAC", "\xF0\x9F\x8E\xAC"},
      {"\x80", r},
      {"\xC0\xAF", r + r},          // overlong: two lone bytes
      {"\xED\xA0\x80", r + r + r},  // surrogate
      {"\xF0\x9F\x8E", r},          // truncated four-byte sequence
      {"\xF0\x9F\x8Ex", r + "x"},
      {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
      {"a\xFF\xFE"
       "b",
       "a" + r + r + "b"},
      {std::string("nul\0in", 6), std::string("nul\0in", 6)},
  };
  for (const Case& item : cases) EXPECT_EQ(plugins::utf8_lossy(item.in), item.out);
  EXPECT_EQ(plugins::decode_text_file("\xEF\xBB\xBF"
                                      "a"),
            "a");
  EXPECT_EQ(plugins::decode_text_file("\xEF\xBB"), r) << "half a mark is not a mark";
}

TEST(PathsPlugin, JoinsAndResolvesTheProgramsFolders) {
  EXPECT_EQ(plugins::paths::join_paths({"/cache/app", "video-thumbs"}), "/cache/app/video-thumbs");
  EXPECT_EQ(plugins::paths::join_paths({"/cache/app/", "video-thumbs"}), "/cache/app/video-thumbs");
  EXPECT_EQ(plugins::paths::join_paths({"/a", "", "b", "/abs"}), "/abs");
  EXPECT_EQ(plugins::paths::join_paths({"/a", "b/c.json"}), "/a/b/c.json");

  ::setenv("XDG_CACHE_HOME", "/tmp/vm-cache-home", 1);
  ::setenv("XDG_DATA_HOME", "/tmp/vm-data-home", 1);
  plugins::paths::PathsPlugin plugin;
  const shell::CallContext context = main_context();
  EXPECT_EQ(call(plugin, "resolve_directory", {{"directory", "appCache"}}, context).value,
            "/tmp/vm-cache-home/org.velmarinth.app");
  EXPECT_EQ(call(plugin, "resolve_directory", {{"directory", "appData"}}, context).value,
            "/tmp/vm-data-home/org.velmarinth.app");
  EXPECT_EQ(call(plugin, "join", {{"paths", {"/x", "y"}}}, context).value, "/x/y");
  EXPECT_FALSE(call(plugin, "resolve_directory", {{"directory", "desktop"}}, context).ok);
  EXPECT_EQ(call(plugin, "resolve_directory", {{"directory", "home"}}, context).value, g_get_home_dir());
  EXPECT_FALSE(call(plugin, "join", {{"paths", {"/x", 3}}}, context).ok);
  ::setenv("XDG_CACHE_HOME", "relative/ignored", 1);
  ::setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(call(plugin, "resolve_directory", {{"directory", "appCache"}}, context).value,
            "/home/someone/.cache/org.velmarinth.app");
}

}  // namespace
}  // namespace vm::test
