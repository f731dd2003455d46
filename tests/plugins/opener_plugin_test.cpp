// The opener with a stand-in default application (a script that records what
// it was asked to open) and a stand-in file manager on a private session bus.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "fake_host.h"
#include "plugins/opener/opener_plugin.h"

namespace vm::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Each test builds its own FakeHost, OpenerPlugin and contexts, but they all share one home folder
// set up once per suite. In that home, a script is registered as the default handler for https and
// mailto addresses, folders and text/plain. The script appends every argument it receives, one per
// line, to opened.log, and the tests read that log to see what was launched.
class OpenerPluginTest : public ::testing::Test {
 protected:
  // GIO reads the applications once per process, so every test shares one home.
  static void SetUpTestSuite() {
    // A function-local static, so the folder outlives this call and every fixture built later;
    // home_ keeps its address for the member `home`.
    static TempFolder folder;
    home_ = &folder;
    const TempFolder& home = folder;
    // The static function has no members, so it derives the log path itself, the same way the
    // member `log` does.
    const std::string log = home / "opened.log";
    std::filesystem::create_directories(home / "data/applications");
    std::filesystem::create_directories(home / "config");
    std::filesystem::create_directories(home / "Clips");
    // The script writes each argument on its own line and appends, so one launch with one target
    // adds exactly one line, which opened() counts.
    write_file(home / "fake-open.sh", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + log + "'\n");
    ::chmod((home / "fake-open.sh").c_str(), 0755);
    // The %u in Exec hands the script the single target of each launch; the MimeType list names
    // every type the tests open.
    write_file(home / "data/applications/vm-fake-open.desktop",
               "[Desktop Entry]\nType=Application\nName=Fake Open\nExec=" + (home / "fake-open.sh") +
                   " %u\nMimeType=x-scheme-handler/https;x-scheme-handler/mailto;inode/directory;text/plain;\n");
    // This makes the entry the default for each type. The XDG variables set next must be in place
    // before GIO first reads the applications, which is why this runs before any test.
    write_file(home / "config/mimeapps.list",
               "[Default Applications]\nx-scheme-handler/https=vm-fake-open.desktop\n"
               "x-scheme-handler/mailto=vm-fake-open.desktop\ninode/directory=vm-fake-open.desktop\n"
               "text/plain=vm-fake-open.desktop\n");
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    // A text/plain file, used both for open_path and as the item that reveal_item_in_dir shows.
    write_file(home / "Clips/notes.txt", "hello");
  }

  // The home is shared, so the log is emptied before each test to make line counts start at zero.
  void SetUp() override { write_file(log, ""); }

  // What the stand-in application was asked to open so far.
  std::string opened(size_t lines) {
    // Launches finish asynchronously, so this waits up to 10 s for at least `lines` lines; on
    // timeout the log is returned as it stands and the caller's search fails, printing it.
    pump_until(
        [&] {
          const std::string text = read_file(log);
          return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) >= lines;
        },
        10s);
    return read_file(log);
  }

  // Set by SetUpTestSuite, which gtest runs before any fixture of the suite is built, so `home`
  // below never binds to null.
  static inline TempFolder* home_ = nullptr;
  const TempFolder& home = *home_;
  std::string log = home / "opened.log";
  // Declared before `plugin` because members are initialized in declaration order and the plugin
  // takes fake.host().
  FakeHost fake;
  plugins::opener::OpenerPlugin plugin{fake.host()};
  // A command scope with the single path pattern "**", under which every path these tests use is
  // accepted.
  const shell::Scope any_path{{{shell::ScopeEntry::Kind::Path, "**"}}, {}};
  // Only mailto, tel, http and https addresses; the javascript, ftp and smb targets in the refusal
  // test fall outside these patterns.
  const shell::Scope addresses{{{shell::ScopeEntry::Kind::Url, "mailto:*"},
                                {shell::ScopeEntry::Kind::Url, "tel:*"},
                                {shell::ScopeEntry::Kind::Url, "http://*"},
                                {shell::ScopeEntry::Kind::Url, "https://*"}},
                               {}};
  shell::CallContext context = main_context({&any_path}, &addresses);
};

// Four launches in a row, each waiting for one more log line. The https check includes the
// trailing newline, so the address arrived whole, with the text after '&' as part of one argument.
TEST_F(OpenerPluginTest, OpensFoldersFilesAndWebAddressesWithTheDefaultApplication) {
  Answer answer = call(plugin, "open_path", {{"path", home / "Clips"}}, context);
  ASSERT_TRUE(answer.ok) << answer.error();
  EXPECT_NE(opened(1).find(home / "Clips"), std::string::npos) << read_file(log);

  answer = call(plugin, "open_path", {{"path", "https://velmarinth.app/donate?x=1&y=2"}}, context);
  ASSERT_TRUE(answer.ok) << answer.error();
  EXPECT_NE(opened(2).find("https://velmarinth.app/donate?x=1&y=2\n"), std::string::npos) << read_file(log);

  answer = call(plugin, "open_path", {{"path", home / "Clips/notes.txt"}}, context);
  ASSERT_TRUE(answer.ok) << answer.error();
  EXPECT_NE(opened(3).find("notes.txt"), std::string::npos) << read_file(log);

  answer = call(plugin, "open_url", {{"url", "mailto:someone@example.org"}}, context);
  ASSERT_TRUE(answer.ok) << answer.error();
  EXPECT_NE(opened(4).find("mailto:someone@example.org\n"), std::string::npos) << read_file(log);
}

// Each refused target goes through both commands; none of their schemes appears in `addresses`.
TEST_F(OpenerPluginTest, RefusesMissingPathsAndAddressesOutsideItsScope) {
  const char* refused[] = {"javascript:alert(1)", "ftp://example.org/x", "smb://server/share"};
  for (const char* target : refused) {
    EXPECT_FALSE(call(plugin, "open_path", {{"path", target}}, context).ok) << target;
    EXPECT_FALSE(call(plugin, "open_url", {{"url", target}}, context).ok) << target;
  }
  const Answer missing = call(plugin, "open_path", {{"path", home / "nope.mp4"}}, context);
  EXPECT_FALSE(missing.ok);
  // "(os error 2)" carries the system's code for a missing file, so the reason reaches the caller.
  EXPECT_NE(missing.error().find("(os error 2)"), std::string::npos) << missing.error();
  // The explicit length 8 keeps the NUL byte inside the string, so the plugin sees a path with an
  // embedded NUL.
  EXPECT_FALSE(call(plugin, "open_path", {{"path", std::string("/tmp/a\0b", 8)}}, context).ok);
  EXPECT_FALSE(call(plugin, "reveal_item_in_dir", {{"path", home / "nope.mp4"}}, context).ok);
  // Waits long enough that any launch started by mistake would already have written to the log.
  pump_for(300ms);
  EXPECT_EQ(read_file(log), "") << "nothing was launched";
}

// A file manager on the session bus that records what it was asked to show.
struct FakeFileManager {
  // The URIs from each ShowItems call, in the order received.
  std::vector<std::string> shown;
  guint registration = 0;
  guint name = 0;
  // Set by the name-acquired callback once the bus grants org.freedesktop.FileManager1.
  bool owned = false;
};

// Called for every method on the registered object; only ShowItems is recorded, but every call
// gets an empty reply so the caller is not left waiting.
void on_method(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* parameters,
               GDBusMethodInvocation* invocation, gpointer data) {
  auto* manager = static_cast<FakeFileManager*>(data);
  if (std::string(method) == "ShowItems") {
    GVariantIter* uris = nullptr;
    const char* startup = nullptr;
    // "(as&s)" yields a new iterator over the URI array, freed below, and a borrowed startup
    // string.
    g_variant_get(parameters, "(as&s)", &uris, &startup);
    const char* uri = nullptr;
    while (g_variant_iter_next(uris, "&s", &uri)) manager->shown.push_back(uri);
    g_variant_iter_free(uris);
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

TEST_F(OpenerPluginTest, RevealsThroughTheFileManagerOrOpensTheFolder) {
  // GTestDBus starts a private session bus and points the session bus address at it, so both the
  // plugin and this test use that bus.
  GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
  g_test_dbus_up(bus);
  const std::string clip = home / "Clips/notes.txt";

  // As the capability set grants it: no command scope, the opener's global
  // scope of addresses. Any path is shown.
  context = main_context({}, &addresses);

  // No file manager on the bus: the folder opens instead.
  Answer answer = call(plugin, "reveal_item_in_dir", {{"path", clip}}, context);
  ASSERT_TRUE(answer.ok) << answer.error();
  // No process owns the file manager name yet, so the plugin opens the item's parent folder,
  // Clips, and the log gains its first line.
  EXPECT_NE(opened(1).find(home / "Clips"), std::string::npos) << read_file(log);

  FakeFileManager manager;
  GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_TRUE(connection);
  // Introspection data declaring only ShowItems(as uris, s startup); interfaces[0] below is that
  // one interface.
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
      "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
      "<arg type='as' name='uris' direction='in'/><arg type='s' name='startup' direction='in'/>"
      "</method></interface></node>",
      nullptr);
  // Static because GDBus keeps using the vtable for as long as the object stays registered.
  static const GDBusInterfaceVTable vtable = {&on_method, nullptr, nullptr, {}};
  manager.registration = g_dbus_connection_register_object(connection, "/org/freedesktop/FileManager1",
                                                           node->interfaces[0], &vtable, &manager, nullptr, nullptr);
  manager.name = g_bus_own_name_on_connection(
      connection, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection*, const char*, gpointer data) { static_cast<FakeFileManager*>(data)->owned = true; }, nullptr,
      &manager, nullptr);
  // Until ownership is confirmed, the plugin could still find no owner and fall back to opening
  // the folder.
  ASSERT_TRUE(pump_until([&] { return manager.owned; }, 10s));

  answer = call(plugin, "reveal_item_in_dir", {{"path", clip}}, context);
  ASSERT_TRUE(answer.ok) << answer.error();
  // The expected entry is the URI GIO builds from the path, compared with the single URI the
  // manager recorded.
  GFile* file = g_file_new_for_path(clip.c_str());
  char* uri = g_file_get_uri(file);
  EXPECT_EQ(manager.shown, std::vector<std::string>{uri});
  g_free(uri);
  g_object_unref(file);
  // Gives any fallback launch time to reach the log; the count must still be the one line from the
  // first reveal.
  pump_for(200ms);
  const std::string after = read_file(log);
  EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), 1) << "no folder opened this time";

  // Teardown order: release the name, unregister the object, then drop the introspection data and
  // the connection, and only then bring the bus down.
  g_bus_unown_name(manager.name);
  g_dbus_connection_unregister_object(connection, manager.registration);
  g_dbus_node_info_unref(node);
  g_object_unref(connection);
  g_test_dbus_down(bus);
  g_object_unref(bus);
}

}  // namespace
}  // namespace vm::test
