// The compiled configuration of the one window and the package information.
#include <gtest/gtest.h>

#include <cstdlib>

#include "config/app_config.h"

namespace {

using namespace vm::config;

TEST(AppConfig, TheOneWindowMain) {
  const AppConfig config = build_app_config();
  EXPECT_EQ(config.product_name, "velmarinth");
  EXPECT_EQ(config.version, "0.1.1");
  ASSERT_EQ(config.windows.size(), 1u);
  const WindowSettings& main = config.windows.front();
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.page, "index.html");
  EXPECT_EQ(main.title, "velmarinth");
  EXPECT_EQ(main.width, 1366.0);
  EXPECT_EQ(main.height, 768.0);
  EXPECT_TRUE(main.centered);
  EXPECT_TRUE(main.transparent);
  EXPECT_FALSE(main.decorations);
  EXPECT_FALSE(main.shadow);
  EXPECT_FALSE(main.autofill);
  EXPECT_EQ(main.background.red, 9);
  EXPECT_EQ(main.background.green, 10);
  EXPECT_EQ(main.background.blue, 13);
  EXPECT_EQ(main.background.alpha, 255);
  EXPECT_EQ(config.asset_scope, "**");
}

TEST(AppConfig, PackageInformation) {
  const PackageInfo package = build_package_info();
  EXPECT_EQ(package.name, "velmarinth");
  EXPECT_EQ(package.version, "0.1.1");
  EXPECT_EQ(package.description, "Video clip sorting software");
}

TEST(AppConfig, DataAndCacheFoldersEndInTheIdentifier) {
  const AppConfig config = build_app_config();
  EXPECT_TRUE(app_data_dir(config).ends_with("/" + config.identifier));
  EXPECT_TRUE(app_cache_dir(config).ends_with("/" + config.identifier));
  EXPECT_NE(app_data_dir(config), app_cache_dir(config));
}

}  // namespace
