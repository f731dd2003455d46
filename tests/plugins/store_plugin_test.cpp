// The store plug-in on real files in a temporary data folder.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "fake_host.h"
#include "plugins/store/store_plugin.h"

namespace vm::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Each test gets a fresh data folder, host and plugin. The plugin is held by pointer so a test can
// destroy it, which writes pending changes, or replace it, which drops everything held in memory.
class StorePluginTest : public ::testing::Test {
 protected:
  // The constructor body runs after the members are built, so the plugin exists before
  // XDG_DATA_HOME points at `home`. The tests pass only because the data folder is looked up when
  // a store is loaded.
  StorePluginTest() { ::setenv("XDG_DATA_HOME", home.path().c_str(), 1); }

  TempFolder home;
  FakeHost fake;
  std::unique_ptr<plugins::store::StorePlugin> plugin = std::make_unique<plugins::store::StorePlugin>(fake.host());
  shell::CallContext context = main_context();
  // Where every store file should land: the data home joined with the program's folder name.
  std::string folder = home / "org.velmarinth.app";

  Answer run(std::string_view operation, const json& args) { return call(*plugin, operation, args, context); }
  // Answers the handle ("rid") of the opened store; `autosave` is false, true, or a number passed
  // straight through.
  json load(const std::string& name, const json& autosave = false) {
    const Answer answer = run("load", {{"path", name}, {"autoSave", autosave}});
    EXPECT_TRUE(answer.ok) << answer.error();
    return answer.value;
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    // directory_iterator throws if `folder` is missing, so this is only called after something has
    // created it.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) out.push_back(entry.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(StorePluginTest, SavesAnIndentedObjectThatLoadsAgain) {
  const json rid = load("settings.json");
  // A key never set answers exists false with a null value.
  EXPECT_EQ(run("get", {{"rid", rid}, {"key", "theme"}}).value, (json{{"exists", false}, {"value", nullptr}}));
  EXPECT_FALSE(std::filesystem::exists(folder)) << "nothing is written before a save";

  ASSERT_TRUE(run("set", {{"rid", rid}, {"key", "theme"}, {"value", "dark"}}).ok);
  ASSERT_TRUE(run("set", {{"rid", rid}, {"key", "lastFolder"}, {"value", nullptr}}).ok);
  ASSERT_TRUE(run("set", {{"rid", rid}, {"key", "prettyTitles"}, {"value", {{"removeDate", true}}}}).ok);
  ASSERT_TRUE(run("save", {{"rid", rid}}).ok);
  // Two-space indentation, keys in the order they were set rather than sorted, and no trailing
  // newline.
  EXPECT_EQ(
      read_file(folder + "/settings.json"),
      "{\n  \"theme\": \"dark\",\n  \"lastFolder\": null,\n  \"prettyTitles\": {\n    \"removeDate\": true\n  }\n}");
  // A key set to null still exists, which is how it differs from an absent key.
  EXPECT_EQ(run("get", {{"rid", rid}, {"key", "lastFolder"}}).value, (json{{"exists", true}, {"value", nullptr}}));

  // A second handle to the same file shares it; a new process reads it from disk.
  const json again = load("settings.json");
  EXPECT_NE(again, rid);
  EXPECT_EQ(run("get", {{"rid", again}, {"key", "theme"}}).value["value"], "dark");
  // A new plugin holds nothing in memory, so this load has to read the saved file from disk.
  plugin = std::make_unique<plugins::store::StorePlugin>(fake.host());
  const json fresh = load("settings.json");
  EXPECT_EQ(run("get", {{"rid", fresh}, {"key", "prettyTitles"}}).value["value"], (json{{"removeDate", true}}));
  ASSERT_TRUE(run("set", {{"rid", fresh}, {"key", "theme"}, {"value", "light"}}).ok);
  ASSERT_TRUE(run("save", {{"rid", fresh}}).ok);
  EXPECT_EQ(json::parse(read_file(folder + "/settings.json")).value("theme", ""), "light");
  // A save leaves only the store file, with nothing else beside it in the folder.
  EXPECT_EQ(names(), (std::vector<std::string>{"settings.json"})) << "no temporary file is left behind";
}

TEST_F(StorePluginTest, SavesOnItsOwnAfterAChangeWhenAsked) {
  const json rid = load("userData.json", true);
  ASSERT_TRUE(run("set", {{"rid", rid}, {"key", "recentPaths"}, {"value", {"/a", "/b"}}}).ok);
  // Autosave writes without an explicit save call; this waits up to 5 s for the file, then briefly
  // longer before parsing it.
  ASSERT_TRUE(pump_until([&] { return std::filesystem::exists(folder + "/userData.json"); }, 5s));
  pump_for(100ms);
  EXPECT_EQ(json::parse(read_file(folder + "/userData.json")), (json{{"recentPaths", {"/a", "/b"}}}));

  // A change still waiting for its save is written when the plug-in goes.
  const json slow = load("later.json", 60000);
  ASSERT_TRUE(run("set", {{"rid", slow}, {"key", "k"}, {"value", 1}}).ok);
  pump_for(50ms);
  EXPECT_FALSE(std::filesystem::exists(folder + "/later.json"));
  plugin.reset();
  EXPECT_EQ(json::parse(read_file(folder + "/later.json")), (json{{"k", 1}}));
}

TEST_F(StorePluginTest, AnUnreadableFileIsSetAsideAndTheStoreOpensEmpty) {
  std::filesystem::create_directories(folder);
  // A value nested far too deeply to copy or write out (another program's
  // doing) used to end the program at every start when the page read it.
  const std::string deep = "{\"theme\": " + std::string(200000, '[') + std::string(200000, ']') + "}";
  // A truncated object, an array instead of an object, bytes that are not valid UTF-8, and the
  // deep value.
  for (const std::string& broken :
       {std::string("{\"theme\": "), std::string("[1, 2]"), std::string("\xFF\xFE garbage"), deep}) {
    // A fresh plugin each round, so no store loaded in an earlier round is reused.
    plugin = std::make_unique<plugins::store::StorePlugin>(fake.host());
    write_file(folder + "/settings.json", broken);
    const json rid = load("settings.json");
    EXPECT_EQ(run("get", {{"rid", rid}, {"key", "theme"}}).value["exists"], false);
    EXPECT_FALSE(std::filesystem::exists(folder + "/settings.json"));
    bool kept = false;
    for (const std::string& name : names()) {
      // The set-aside copy must start with "settings.json.corrupt-" and hold the exact bytes;
      // removing it keeps the next round from matching an old copy.
      if (name.rfind("settings.json.corrupt-", 0) == 0 && read_file(folder + "/" + name) == broken) {
        kept = true;
        std::filesystem::remove(folder + "/" + name);
      }
    }
    EXPECT_TRUE(kept) << "the unreadable content is kept beside the store: " << broken.substr(0, 40);
  }
  // An empty file is simply an empty store.
  plugin = std::make_unique<plugins::store::StorePlugin>(fake.host());
  // Whitespace alone counts as an empty store, so it is loaded as such and not set aside.
  write_file(folder + "/settings.json", "  \n");
  load("settings.json");
  EXPECT_EQ(names(), (std::vector<std::string>{"settings.json"}));
}

TEST_F(StorePluginTest, StoreFilesStayInTheDataFolder) {
  TempFolder elsewhere;
  const std::string outside = elsewhere / "evil.json";
  // Covers escapes by "..", an empty name, the data home itself, a sibling folder whose name only
  // begins with the data folder's name ("x" appended), and the data folder itself.
  for (const std::string& name :
       {outside, std::string("../evil.json"), std::string("a/../../evil.json"), std::string(".."), std::string(""),
        home / "evil.json", folder + "/../evil.json", folder + "x/evil.json", folder}) {
    const Answer answer = run("load", {{"path", name}, {"autoSave", false}});
    EXPECT_FALSE(answer.ok) << name;
  }
  // Refused loads create no file, either outside or in the data home.
  EXPECT_FALSE(std::filesystem::exists(outside));
  EXPECT_FALSE(std::filesystem::exists(home / "evil.json"));

  // Names inside the folder, also absolute ones, open the same file.
  const json rid = load("settings.json");
  ASSERT_TRUE(run("set", {{"rid", rid}, {"key", "k"}, {"value", 1}}).ok);
  ASSERT_TRUE(run("save", {{"rid", rid}}).ok);
  // An absolute name inside the folder, "./", and "sub/../" all reach the same file, even though
  // "sub" does not exist on disk.
  for (const std::string& name :
       {folder + "/settings.json", std::string("./settings.json"), std::string("sub/../settings.json")}) {
    const json again = load(name);
    EXPECT_EQ(run("get", {{"rid", again}, {"key", "k"}}).value["value"], 1) << name;
  }
}

TEST_F(StorePluginTest, RefusesBadCalls) {
  // 77 was never handed out as a handle.
  EXPECT_FALSE(run("get", {{"rid", 77}, {"key", "x"}}).ok);
  // The length 3 keeps the NUL byte in the path.
  EXPECT_FALSE(run("load", {{"path", std::string("a\0b", 3)}}).ok);
  // autoSave accepts false, true or a number (see the tests above); a string is refused.
  EXPECT_FALSE(run("load", {{"path", "s.json"}, {"autoSave", "soon"}}).ok);
  const json rid = load("s.json");
  EXPECT_FALSE(run("get", {{"rid", rid}}).ok);
  shell::CallContext other = context;
  // A page other than the one that loaded the handle.
  other.page = 9;
  EXPECT_FALSE(call(*plugin, "get", {{"rid", rid}, {"key", "x"}}, other).ok) << "a handle belongs to its page";
  EXPECT_FALSE(run("clear", {{"rid", rid}}).ok);
}

}  // namespace
}  // namespace vm::test
