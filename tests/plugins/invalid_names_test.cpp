// A file whose name is not valid UTF-8 is named alike in every answer: the
// program's own stat_dir and the file plug-in's read_dir decode names by one
// rule (each maximal ill-formed subpart becomes one U+FFFD, as the page's
// TextDecoder does), so the page can match the two lists.
#include <fcntl.h>
#include <unistd.h>

#include <future>
#include <ranges>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "commands/dispatcher.h"
#include "fake_host.h"
#include "plugins/fs/fs_plugin.h"
#include "probe/ffprobe_throttle.h"

namespace vm::test {
namespace {

using nlohmann::json;

class NoClipboard : public ClipboardWriter {
 public:
  Result<void> set_files(const std::vector<std::string>&) override { return {}; }
};

json stat_dir_names(const std::string& folder) {
  TaskRuntime runtime;
  probe::AudioNameCache audio_names;
  probe::MediaProbeCache media_probe;
  NoClipboard clipboard;
  CommandServices services{runtime, audio_names, media_probe, clipboard, probe::ffprobe_permits()};
  std::promise<std::string> answered;
  Call call;
  call.name = "stat_dir";
  call.args = {{"path", folder}};
  call.responder = Responder([&answered](bool ok, std::string text) { answered.set_value(ok ? text : "error"); });
  EXPECT_TRUE(invoke_handler(call, services));
  json names = json::array();
  for (const json& entry : json::parse(answered.get_future().get())) names.push_back(entry["name"]);
  return names;
}

TEST(InvalidNames, StatDirAndReadDirAgreeOnEveryName) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string name;
    std::string shown;
  };
  const Case cases[] = {
      {"plain.mp4", "plain.mp4"},
      {"caf\xC3\xA9.mp4", "caf\xC3\xA9.mp4"},
      {"cut\xE2\x82.mp4", "cut" + r + ".mp4"},        // a three-byte character cut short
      {"cut4\xF0\x9F\x8E.mp4", "cut4" + r + ".mp4"},  // a four-byte one
      {"lone\x80.mp4", "lone" + r + ".mp4"},          // a stray continuation byte
      {"latin1\xE9t\xE9.mp4", "latin1" + r + "t" + r + ".mp4"},
      {"overlong\xC0\xAF.mp4", "overlong" + r + r + ".mp4"},
      {"surrogate\xED\xA0\x80.mp4", "surrogate" + r + r + r + ".mp4"},
      {"ff\xFF\xFE.mp4", "ff" + r + r + ".mp4"},
      {"lead\xE2\xC3\xA9.mp4", "lead" + r + "\xC3\xA9.mp4"},
  };
  TempFolder dir;
  std::set<std::string> expected;
  for (const Case& c : cases) {
    const int fd = ::open((dir / c.name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << c.shown;
    ::close(fd);
    expected.insert(c.shown);
  }

  FakeHost fake;
  plugins::fs::FsPlugin plugin{fake.host()};
  const Answer listed = call(plugin, "read_dir", {{"path", dir.path()}}, main_context({}, &all_paths()));
  ASSERT_TRUE(listed.ok) << listed.error();
  std::set<std::string> from_read_dir;
  for (const auto& name : std::views::split(listed.value["names"].get<std::string>(), '/')) {
    from_read_dir.insert(std::string(name.begin(), name.end()));
  }

  std::set<std::string> from_stat_dir;
  for (const json& name : stat_dir_names(dir.path())) from_stat_dir.insert(name.get<std::string>());

  EXPECT_EQ(from_stat_dir, expected);
  EXPECT_EQ(from_read_dir, expected);
}

}  // namespace
}  // namespace vm::test
