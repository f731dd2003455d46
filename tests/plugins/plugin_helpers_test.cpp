// Scope matching, text decoding and path joining: tables of cases.
#include <cstdlib>

#include <glib.h>
#include <gtest/gtest.h>

#include "fake_host.h"
#include "plugins/common/scope_check.h"
#include "plugins/common/utf8_lossy.h"
#include "plugins/paths/paths_plugin.h"

namespace vm::test {
namespace {

TEST(ScopeCheck, PathGlobs) {
  struct Case {
    const char* pattern;
    const char* path;
    bool match;
  };
  const Case cases[] = {
      {"**", "/any/where/at/all", true},       {"**", "", true},
      {"/home/v/*", "/home/v/a.mp4", true},    {"/home/v/*", "/home/v/d/a.mp4", false},
      {"/home/v/**", "/home/v/d/a.mp4", true}, {"/home/v", "/home/v/a", false},
      {"/a/?.mp4", "/a/x.mp4", true},          {"/a/?.mp4", "/a//.mp4", false},
  };
  for (const Case& item : cases) {
    EXPECT_EQ(plugins::glob_match(item.pattern, item.path), item.match) << item.pattern << " " << item.path;
  }
}

TEST(ScopeCheck, AddressPatternsMatchPartByPart) {
  struct Case {
    const char* pattern;
    const char* url;
    bool match;
  };
  const Case cases[] = {
      {"https://velmarinth.app/*", "https://velmarinth.app/api/version", true},
      {"https://velmarinth.app/*", "https://VELMARINTH.app/api/version?x=1", true},
      {"https://velmarinth.app/*", "https://velmarinth.app:443/api", true},
      {"https://velmarinth.app/*", "http://velmarinth.app/api/version", false},
      {"https://velmarinth.app/*", "https://velmarinth.app:8443/api", false},
      {"https://velmarinth.app/*", "https://velmarinth.app.evil.example/api", false},
      {"https://velmarinth.app/*", "https://velmarinth.app@evil.example/api", false},
      {"https://velmarinth.app/*", "https://evil.example/velmarinth.app/", false},
      {"https://*.velmarinth.app/*", "https://cdn.velmarinth.app/x", true},
      {"https://*.velmarinth.app/*", "https://evil.example/.velmarinth.app/x", false},
      {"https://127.0.0.1:8443/*", "https://127.0.0.1:8443/api/version", true},
      {"mailto:*", "mailto:someone@example.org", true},
      {"mailto:*", "javascript:alert(1)", false},
      {"https://*", "not an address", false},
      {"https://*", "https://example.org/any/path", true},
      {"https://private.velmarinth.app", "https://private.velmarinth.app/x", true},
  };
  for (const Case& item : cases) {
    EXPECT_EQ(plugins::url_pattern_match(item.pattern, item.url), item.match) << item.pattern << " " << item.url;
  }
}

TEST(ScopeCheck, DenyWinsAndNoAllowAdmitsNothing) {
  using Kind = shell::ScopeEntry::Kind;
  const shell::Scope scope{{{Kind::Url, "https://*.velmarinth.app/*"}},
                           {{Kind::Url, "https://private.velmarinth.app"}}};
  EXPECT_TRUE(plugins::check_url_scope({&scope}, "https://www.velmarinth.app/x").ok());
  EXPECT_FALSE(plugins::check_url_scope({&scope}, "https://private.velmarinth.app/").ok());
  EXPECT_FALSE(plugins::check_url_scope({}, "https://www.velmarinth.app/x").ok());
}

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
