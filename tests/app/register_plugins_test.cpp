// The plug-ins and the shell's own groups are registered in their fixed
// order, and every operation the capability set grants has an answer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "app/register_plugins.h"
#include "commands/call.h"
#include "core/task_runtime.h"
#include "shell/app_context.h"
#include "shell/bridge/bridge.h"

namespace {

using namespace vm;

// The "plugin:<name>|<operation>" entries the page's client files declare in
// its command map.
std::vector<std::string> page_plugin_commands() {
  std::vector<std::string> commands;
  const std::regex entry(R"(^\s*'(plugin:[^']+)':\s*\{)");
  for (const auto& file : std::filesystem::directory_iterator(VM_WEB_PLATFORM_DIR)) {
    const std::string name = file.path().filename();
    if (!name.ends_with(".ts") || name.ends_with(".test.ts")) continue;
    std::ifstream in(file.path());
    for (std::string line; std::getline(in, line);) {
      std::smatch match;
      if (std::regex_search(line, match, entry)) commands.push_back(match[1]);
    }
  }
  return commands;
}

class Registered : public ::testing::Test {
 protected:
  Registered() { EXPECT_TRUE(app::register_plugins(registry, host).ok()); }

  TaskRuntime runtime;
  shell::HostServices host{runtime};
  shell::PluginRegistry registry;
};

TEST_F(Registered, FollowsTheFixedOrderWithTheGuardLastOfThePlugins) {
  std::vector<std::string> registered;
  for (const auto& plugin : registry.all()) registered.emplace_back(plugin->name());
  const std::vector<std::string> expected = {"clipboard-manager",
                                             "mpv",
                                             "http",
                                             "fs",
                                             "persisted-scope",
                                             "store",
                                             "dialog",
                                             "opener",
                                             "drag",
                                             "shell",
                                             "prevent-default",
                                             "path",
                                             "window",
                                             "webview",
                                             "app",
                                             "resources"};
  EXPECT_EQ(registered, expected);
}

TEST_F(Registered, ASecondRegistrationIsRefused) { EXPECT_FALSE(app::register_plugins(registry, host).ok()); }

TEST_F(Registered, EveryGrantedOperationHasAnAnswer) {
  const shell::CapabilitySet set = shell::program_capabilities("https://velmarinth.app/").value();
  const shell::Bridge bridge(set, registry, [](Call&) { return false; });
  int built = 0;
  for (const auto& [key, grants] : set.allowed) {
    SCOPED_TRACE(key);
    const std::string plugin = key.substr(0, key.find('|'));
    const std::string operation = key.substr(key.find('|') + 1);
    const shell::Plugin* found = registry.find(plugin);
    if (found != nullptr && found->builds(operation)) {
      ++built;
      continue;
    }
    // Not built by any plug-in: the bridge answers at once that it is not available.
    bool answered = false;
    std::string text;
    bridge.handle(nlohmann::json{{"cmd", "plugin:" + key}, {"args", nlohmann::json::object()}}.dump(),
                  shell::Caller{"main", "main", shell::OriginKind::Local, 1}, Responder([&](bool ok, std::string json) {
                    answered = !ok;
                    text = nlohmann::json::parse(json).get<std::string>();
                  }));
    EXPECT_TRUE(answered);
    EXPECT_EQ(text, "the operation plugin:" + key + " is not available");
  }
  // Every plug-in operation of the page's command map (the client files of
  // web/platform) is built by a registered plug-in.
  const std::vector<std::string> used = page_plugin_commands();
  EXPECT_GT(used.size(), 30u);
  for (const std::string& command : used) {
    SCOPED_TRACE(command);
    const std::string key = command.substr(std::string("plugin:").size());
    EXPECT_TRUE(set.allowed.contains(key));
    const shell::Plugin* found = registry.find(key.substr(0, key.find('|')));
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(found->builds(key.substr(key.find('|') + 1)));
  }
  EXPECT_GT(built, 40);
}

// With the program's own capability set, the opener's path operations take
// any local path: a missing one fails in the plug-in (it looked), not in a scope.
TEST_F(Registered, TheOpenersPathOperationsPassTheirScopesForAnyPath) {
  const shell::CapabilitySet set = shell::program_capabilities("https://velmarinth.app/").value();
  const shell::Bridge bridge(set, registry, [](Call&) { return false; });
  const std::string path = "/nowhere-at-all/clip.mp4";
  const std::pair<const char*, const char*> calls[] = {
      {"plugin:opener|open_path", "failed to open "},
      {"plugin:opener|reveal_item_in_dir", "failed to reveal "},
  };
  for (const auto& [command, failed] : calls) {
    SCOPED_TRACE(command);
    std::string text;
    bridge.handle(nlohmann::json{{"cmd", command}, {"args", {{"path", path}}}}.dump(),
                  shell::Caller{"main", "main", shell::OriginKind::Local, 1},
                  Responder([&](bool, std::string json) { text = nlohmann::json::parse(json).get<std::string>(); }));
    EXPECT_EQ(text.rfind(failed + path, 0), 0u) << text;
  }
}

}  // namespace
