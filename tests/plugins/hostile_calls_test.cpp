// Bad use of every operation answers an error and never crashes or hangs:
// missing or mistyped arguments, unknown or foreign resource ids.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_host.h"
#include "plugins/fs/fs_plugin.h"
#include "plugins/http/http_plugin.h"
#include "plugins/paths/paths_plugin.h"
#include "plugins/store/store_plugin.h"

namespace vm::test {
namespace {

using nlohmann::json;

TEST(HostileCalls, EveryOperationAnswersBadArgumentsWithAnError) {
  TempFolder home;
  ::setenv("XDG_DATA_HOME", home.path().c_str(), 1);
  FakeHost fake;
  plugins::fs::FsPlugin fs(fake.host());
  plugins::store::StorePlugin store(fake.host());
  plugins::http::HttpPlugin http(fake.host());
  plugins::paths::PathsPlugin paths;
  const shell::Scope web{{{shell::ScopeEntry::Kind::Url, "https://velmarinth.app/*"}}, {}};
  const shell::CallContext context = main_context({&web}, &all_paths());

  // A store and a file handle owned by another page.
  shell::CallContext other = context;
  other.page = 2;
  write_file(home / "f.txt", "x");
  const json foreign_file = call(fs, "open", {{"path", home / "f.txt"}}, other).value;
  const json foreign_store = call(store, "load", {{"path", "s.json"}}, other).value;

  const std::vector<json> bad_args = {
      nullptr,
      json::array(),
      json::object(),
      {{"path", nullptr}, {"rid", "1"}, {"len", -1}, {"offset", "x"}, {"whence", 7}},
      {{"path", json::array({"/"})}, {"rid", -5}, {"key", 3}, {"url", 3}, {"paths", "x"}},
      {{"rid", 4294967296LL}, {"items", json::object()}, {"headers", {{"a"}}}},
      {{"rid", foreign_file}, {"len", 1}, {"offset", 0}, {"whence", 0}, {"key", "k"}},
      {{"rid", foreign_store}, {"key", "k"}, {"value", 1}},
  };
  const std::vector<std::pair<shell::Plugin*, std::vector<std::string>>> operations = {
      {&fs,
       {"exists", "read_text_file", "write_text_file", "write_file", "stat", "rename", "mkdir", "read_dir", "open",
        "seek", "read", "watch", "unwatch", "remove"}},
      {&store, {"load", "get", "set", "save", "clear"}},
      {&http, {"fetch", "fetch_send", "fetch_read_body", "fetch_cancel_body", "fetch_cancel", "request"}},
      {&paths, {"resolve_directory", "join", "basename"}},
  };
  for (const auto& [plugin, names] : operations) {
    for (const std::string& name : names) {
      for (const json& args : bad_args) {
        const Answer answer = call(*plugin, name, args, context);
        EXPECT_FALSE(answer.ok) << plugin->name() << "|" << name << " " << args.dump();
        EXPECT_TRUE(answer.value.is_string()) << "an error is a text: " << answer.value.dump();
        EXPECT_NE(answer.error(), "test: no answer in time") << plugin->name() << "|" << name << " " << args.dump();
      }
    }
  }
  EXPECT_TRUE(call(fs, "read", {{"rid", foreign_file}, {"len", 1}}, other).ok) << "the owner still reads it";

  // The one argument error of the program's commands, naming the key and the operation.
  EXPECT_EQ(call(fs, "stat", {{"path", 5}}, context).error(),
            "invalid args `path` for command `plugin:fs|stat`: invalid type: integer `5`, expected a string");
  EXPECT_EQ(call(store, "get", {{"rid", foreign_store}}, other).error(),
            "invalid args `key` for command `plugin:store|get`: command plugin:store|get missing required key key");
  EXPECT_EQ(call(fs, "stat", {{"path", "/etc/passwd"}}, main_context({}, &web)).error(),
            "invalid args `path` for command `plugin:fs|stat`: forbidden path: /etc/passwd");
}

// The peak resident memory of this process, in KiB.
long peak_memory_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  return 0;
}

// A read asks for a length; a file of a few bytes answers those bytes. The
// length asked for used to be allocated and zeroed up front, so a read of
// 2 GiB from a 5-byte file took 2 GiB and 16 seconds, and a few such calls at
// once could exhaust the machine's memory.
TEST(HostileCalls, AReadFarLongerThanTheFileTakesOnlyWhatTheFileHolds) {
  TempFolder home;
  FakeHost fake;
  plugins::fs::FsPlugin fs(fake.host());
  const shell::CallContext context = main_context({}, &all_paths());
  write_file(home / "small.txt", "hello");
  const json rid = call(fs, "open", {{"path", home / "small.txt"}}, context).value;
  const long before = peak_memory_kib();
  const Answer answer = call(fs, "read", {{"rid", rid}, {"len", 1LL << 30}}, context);
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  EXPECT_EQ(answer.value, (json{{"data", "aGVsbG8="}}));
  EXPECT_LT(peak_memory_kib() - before, 64 * 1024) << "KiB more at the peak";
  EXPECT_EQ(call(fs, "read", {{"rid", rid}, {"len", 1LL << 62}}, context).value, (json{{"data", ""}}));
}

}  // namespace
}  // namespace vm::test
