// Path joining and the program's folders: tables of cases.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include <glib.h>
#include <gtest/gtest.h>

#include "fake_host.h"
#include "plugins/paths/paths_plugin.h"

namespace vm::test {
namespace {

// This test changes XDG_CACHE_HOME, XDG_DATA_HOME and HOME for the whole process and leaves HOME
// set to "/home/someone".
TEST(PathsPlugin, JoinsAndResolvesTheProgramsFolders) {
  EXPECT_EQ(plugins::paths::join_paths({"/cache/app", "video-thumbs"}), "/cache/app/video-thumbs");
  EXPECT_EQ(plugins::paths::join_paths({"/cache/app/", "video-thumbs"}), "/cache/app/video-thumbs");
  // An empty part adds nothing, and an absolute part restarts the path: "/a", "", "b", "/abs"
  // gives "/abs".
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
  // Only directory names the plugin knows are resolved; "desktop" is refused.
  EXPECT_FALSE(call(plugin, "resolve_directory", {{"directory", "desktop"}}, context).ok);
  EXPECT_EQ(call(plugin, "resolve_directory", {{"directory", "home"}}, context).value, g_get_home_dir());
  // Each element of "paths" must be a string; the number 3 fails the whole call.
  EXPECT_FALSE(call(plugin, "join", {{"paths", {"/x", 3}}}, context).ok);
  ::setenv("XDG_CACHE_HOME", "relative/ignored", 1);
  ::setenv("HOME", "/home/someone", 1);
  // A relative XDG_CACHE_HOME is ignored, so the cache falls back to HOME joined with ".cache".
  EXPECT_EQ(call(plugin, "resolve_directory", {{"directory", "appCache"}}, context).value,
            "/home/someone/.cache/org.velmarinth.app");
  // An empty HOME names no folder: "~" is the account's home, not "" (which
  // would make "~/clips" the folder "/clips").
  ::setenv("HOME", "", 1);
  // The expected home comes from the password database entry of the current user, which is
  // independent of HOME.
  const passwd* account = ::getpwuid(::getuid());
  ASSERT_NE(account, nullptr);
  EXPECT_EQ(call(plugin, "resolve_directory", {{"directory", "home"}}, context).value, account->pw_dir);
  ::setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(call(plugin, "resolve_directory", {{"directory", "home"}}, context).value, "/home/someone");
}

}  // namespace
}  // namespace vm::test
