// The plug-ins and the shell's own groups are registered in their fixed
// order, and every operation the capability set grants has an answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/register_plugins.h"
#include "commands/call.h"
#include "core/task_runtime.h"
#include "shell/app_context.h"
#include "shell/bridge/bridge.h"

namespace {

using namespace vm;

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
  const std::vector<std::string> expected = {
      "clipboard-manager", "mpv",     "http",   "fs",     "persisted-scope", "store",     "dialog", "opener",
      "drag",              "shell",   "prevent-default",  "path",           "window",    "webview", "app",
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
                  shell::Caller{"main", "main", shell::OriginKind::Local, 1},
                  Responder([&](bool ok, std::string json) {
                    answered = !ok;
                    text = nlohmann::json::parse(json).get<std::string>();
                  }));
    EXPECT_TRUE(answered);
    EXPECT_EQ(text, "the operation plugin:" + key + " is not available");
  }
  // The operations the page calls are among the built ones (the page's own test checks its list).
  for (const char* used : {"fs|read_text_file", "fs|write_text_file", "fs|watch", "store|load", "store|save",
                           "http|fetch", "http|fetch_send", "http|fetch_read_body", "http|fetch_cancel_body",
                           "mpv|start", "opener|open_path", "opener|reveal_item_in_dir", "path|resolve_directory",
                           "path|join", "resources|close", "webview|set_webview_focus", "window|start_dragging",
                           "window|internal_toggle_maximize", "window|is_maximized", "dialog|open", "drag|start_drag",
                           "clipboard-manager|write_text", "app|version"}) {
    const std::string key = used;
    const shell::Plugin* found = registry.find(key.substr(0, key.find('|')));
    ASSERT_NE(found, nullptr) << key;
    EXPECT_TRUE(found->builds(key.substr(key.find('|') + 1))) << key;
  }
  EXPECT_GT(built, 40);
}

}  // namespace
