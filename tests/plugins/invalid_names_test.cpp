// A file whose name is not valid UTF-8 is named alike in every answer: the
// program's own stat_dir and the file plug-in's read_dir turn names into text
// by one rule (each byte that is not part of a valid character becomes its
// escape character), so the page can match the two lists, and no two names
// read alike.
#include <fcntl.h>
#include <unistd.h>

#include <future>
#include <ranges>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "commands/dispatcher.h"
#include "core/utf8.h"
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

// The escape character of byte b, U+EF00 + b.
std::string e(unsigned char b) {
  std::string out;
  append_utf8(out, 0xEF00 + b);
  return out;
}

TEST(InvalidNames, StatDirAndReadDirAgreeOnEveryName) {
  struct Case {
    std::string name;
    std::string shown;
  };
  const Case cases[] = {
      {"plain.mp4", "plain.mp4"},
      {"caf\xC3\xA9.mp4", "caf\xC3\xA9.mp4"},
      {"caf\xE9.mp4", "caf" + e(0xE9) + ".mp4"},  // Latin-1 names that U+FFFD would have made one
      {"caf\xE8.mp4", "caf" + e(0xE8) + ".mp4"},
      {"caf\xEF\xBF\xBD.mp4", "caf\xEF\xBF\xBD.mp4"},                           // a real U+FFFD
      {"caf\xEE\xBF\xA9.mp4", "caf" + e(0xEE) + e(0xBF) + e(0xA9) + ".mp4"},    // a real U+EFE9
      {"cut\xE2\x82.mp4", "cut" + e(0xE2) + e(0x82) + ".mp4"},                  // a three-byte character cut short
      {"cut4\xF0\x9F\x8E.mp4", "cut4" + e(0xF0) + e(0x9F) + e(0x8E) + ".mp4"},  // a four-byte one
      {"lone\x80.mp4", "lone" + e(0x80) + ".mp4"},                              // a stray continuation byte
      {"overlong\xC0\xAF.mp4", "overlong" + e(0xC0) + e(0xAF) + ".mp4"},
      {"surrogate\xED\xA0\x80.mp4", "surrogate" + e(0xED) + e(0xA0) + e(0x80) + ".mp4"},
      {"ff\xFF\xFE.mp4", "ff" + e(0xFF) + e(0xFE) + ".mp4"},
      {"lead\xE2\xC3\xA9.mp4", "lead" + e(0xE2) + "\xC3\xA9.mp4"},
  };
  TempFolder dir;
  std::set<std::string> expected;
  int number = 0;
  for (const Case& c : cases) {
    const int fd = ::open((dir / c.name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << c.shown;
    const std::string content = std::to_string(number++);
    ASSERT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    ::close(fd);
    expected.insert(c.shown);
  }
  ASSERT_EQ(expected.size(), std::size(cases)) << "no two names read alike";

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

  // Each text leads back to its own file.
  number = 0;
  for (const Case& c : cases) {
    const Answer read =
        call(plugin, "read_text_file", {{"path", dir.path() + "/" + c.shown}}, main_context({}, &all_paths()));
    ASSERT_TRUE(read.ok) << read.error();
    EXPECT_EQ(read.value, std::to_string(number++)) << c.shown;
  }
}

}  // namespace
}  // namespace vm::test
