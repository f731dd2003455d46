// The compiled configuration: the window the shell builds, the version from
// the build, the program's folders and the product's web server.
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "config/app_config.h"
#include "config/app_dirs.h"
#include "config/update_server.h"

namespace {

using namespace vm::config;

// The version string must equal the major, minor and patch numbers joined with dots. The
// configuration must hold exactly one window, with these size, frame and background settings, and
// an asset scope of "**".
TEST(AppConfig, TheOneWindowMain) {
  const AppConfig config = build_app_config();
  EXPECT_EQ(std::string(kVersion),
            std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "." + std::to_string(kVersionPatch));
  ASSERT_EQ(config.windows.size(), 1u);
  const WindowSettings& main = config.windows.front();
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.page, "index.html");
  EXPECT_EQ(main.title, "velmarinth");
  EXPECT_EQ(main.width, 1366.0);
  EXPECT_EQ(main.height, 768.0);
  EXPECT_TRUE(main.transparent);
  EXPECT_FALSE(main.decorations);
  EXPECT_FALSE(main.shadow);
  EXPECT_EQ(main.background.red, 9);
  EXPECT_EQ(main.background.green, 10);
  EXPECT_EQ(main.background.blue, 13);
  EXPECT_EQ(main.background.alpha, 255);
  EXPECT_EQ(config.asset_scope, "**");
}

// These tests set and unset variables of the whole process environment, so each test sets
// everything it reads.
TEST(AppConfig, DataAndCacheFoldersEndInTheIdentifier) {
  ::setenv("XDG_DATA_HOME", "/tmp/vm-data", 1);
  ::setenv("XDG_CACHE_HOME", "/tmp/vm-cache", 1);
  // An absolute XDG_DATA_HOME or XDG_CACHE_HOME is used as the base, with the application
  // identifier appended.
  EXPECT_EQ(app_data_dir(), "/tmp/vm-data/org.velmarinth.app");
  EXPECT_EQ(app_cache_dir(), "/tmp/vm-cache/org.velmarinth.app");
  ::setenv("XDG_DATA_HOME", "relative", 1);
  ::setenv("HOME", "/home/someone", 1);
  // A relative XDG_DATA_HOME is ignored, and the folder falls back to HOME/.local/share.
  EXPECT_EQ(app_data_dir(), "/home/someone/.local/share/org.velmarinth.app");
}

// A HOME that is empty or relative names no folder: the program's folders go
// under the account's home folder from the password database, never under the
// root folder ("/.local/share") or the current folder ("relative/.cache").
TEST(AppConfig, AHomeThatIsNoAbsolutePathFallsBackToTheAccountsHome) {
  // The expected home comes from the password database and is checked to be absolute, so the
  // expectations below name a real base.
  const passwd* account = ::getpwuid(::getuid());
  ASSERT_NE(account, nullptr);
  const std::string account_home = account->pw_dir;
  ASSERT_FALSE(account_home.empty());
  ASSERT_EQ(account_home.front(), '/');
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("XDG_CACHE_HOME");
  // Each HOME here is empty or not absolute, so both folders must be built on the account's home
  // instead.
  for (const char* home : {"", "relative", "~", "./here"}) {
    SCOPED_TRACE(home);
    ::setenv("HOME", home, 1);
    EXPECT_EQ(app_data_dir(), account_home + "/.local/share/org.velmarinth.app");
    EXPECT_EQ(app_cache_dir(), account_home + "/.cache/org.velmarinth.app");
  }
  ::unsetenv("HOME");
  // With HOME unset, the same fallback applies.
  EXPECT_EQ(app_data_dir(), account_home + "/.local/share/org.velmarinth.app");
}

TEST(UpdateServer, AnOverrideNamesHttpsOrALoopbackAddress) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"https://velmarinth.app", "https://velmarinth.app/"},
      {"https://127.0.0.1:8443/", "https://127.0.0.1:8443/"},
      {"https://updates.example.org/v/", "https://updates.example.org/v/"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/"},
      {"http://localhost:8080/", "http://localhost:8080/"},
      {"http://[::1]:8080/", "http://[::1]:8080/"},
      {"http://velmarinth.app/", std::nullopt},
      {"http://127.0.0.1.evil.example/", std::nullopt},
      {"https://user@velmarinth.app/", std::nullopt},
      {"https://velmarinth.app/?x=1", std::nullopt},
      {"https://velmarinth.app/#x", std::nullopt},
      {"file:///etc/", std::nullopt},
      {"ftp://velmarinth.app/", std::nullopt},
      {"velmarinth.app", std::nullopt},
      {"https://", std::nullopt},
  };
  for (const auto& [address, expected] : cases) {
    EXPECT_EQ(accepted_update_server(address), expected) << address;
  }
  ::unsetenv("VELMARINTH_UPDATE_SERVER");
  // With no override set, update_server gives the default server; a refused override also leaves
  // the default.
  EXPECT_EQ(update_server(), "https://velmarinth.app/");
  ::setenv("VELMARINTH_UPDATE_SERVER", "https://127.0.0.1:8443", 1);
  EXPECT_EQ(update_server(), "https://127.0.0.1:8443/");
  ::setenv("VELMARINTH_UPDATE_SERVER", "http://example.org/", 1);
  EXPECT_EQ(update_server(), "https://velmarinth.app/") << "a refused override leaves the default";
  ::unsetenv("VELMARINTH_UPDATE_SERVER");
}

}  // namespace
