// The plug-ins are registered in their fixed order, the guard last of the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/register_plugins.h"

namespace {

TEST(RegisterPlugins, FollowsTheFixedOrderWithTheGuardLastOfTheTable) {
  const std::vector<std::string> order = {
      "clipboard-manager", "mpv", "http", "fs", "persisted-scope", "store", "dialog", "opener", "drag", "shell",
      "prevent-default"};
  vm::shell::PluginRegistry registry;
  ASSERT_TRUE(vm::app::register_plugins(registry, vm::shell::PluginHost{}).ok());

  std::vector<std::string> registered;
  for (const auto& plugin : registry.all()) registered.emplace_back(plugin->name());
  std::vector<std::string> of_the_table;
  for (const std::string& name : registered) {
    if (std::find(order.begin(), order.end(), name) != order.end()) of_the_table.push_back(name);
  }
  std::vector<std::string> expected;
  for (const std::string& name : order) {
    if (std::find(registered.begin(), registered.end(), name) != registered.end()) expected.push_back(name);
  }
  EXPECT_EQ(of_the_table, expected);
  ASSERT_FALSE(of_the_table.empty());
  EXPECT_EQ(of_the_table.back(), "prevent-default");
  for (const char* always : {"persisted-scope", "shell", "prevent-default"}) {
    EXPECT_NE(std::find(registered.begin(), registered.end(), always), registered.end()) << always;
  }
}

TEST(RegisterPlugins, ASecondRegistrationIsRefused) {
  vm::shell::PluginRegistry registry;
  ASSERT_TRUE(vm::app::register_plugins(registry, vm::shell::PluginHost{}).ok());
  EXPECT_FALSE(vm::app::register_plugins(registry, vm::shell::PluginHost{}).ok());
}

}  // namespace
