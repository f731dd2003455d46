/*
 * Tests invoke_handler, which picks a handler by the call's exact name, checks its JSON arguments
 * and answers through the call's responder, either before returning or from a task on the runtime.
 * The fixture wires the command services to a TaskRuntime given 64, two probe caches, a clipboard
 * that keeps the last list it got, and the ffprobe permits. Every call is made through a
 * CallRecorder, so each test can wait for an answer and read it back by slot. Files live in a
 * per-test temporary folder.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "call_recorder.h"
#include "commands/dispatcher.h"
#include "core/utf8.h"
#include "probe/ffprobe_throttle.h"
#include "temp_dir.h"

namespace vm {
namespace {

using nlohmann::json;
using testing::CallRecorder;
using testing::exists;
using testing::TempDir;

// Stands in for the system clipboard: it never fails and keeps the last list, so a test can check
// what was copied and that a failing call copied nothing.
class NullClipboard : public ClipboardWriter {
 public:
  Result<void> set_files(const std::vector<std::string>& paths) override {
    copied = paths;
    return {};
  }
  std::vector<std::string> copied;
};

class Dispatcher : public ::testing::Test {
 protected:
  // 64 is the bound the last test checks thread_count against.
  TaskRuntime runtime{64};
  probe::AudioNameCache audio_names;
  probe::MediaProbeCache media_probe;
  NullClipboard clipboard;
  CommandServices services{runtime, audio_names, media_probe, clipboard, probe::ffprobe_permits()};
  CallRecorder recorder;
  TempDir dir;

  // Dispatches and waits for the answer; the answer's JSON value.
  testing::Answer run(const std::string& name, json args) {
    // run takes slots from 1000 up, clear of the low slots tests fill with recorder.make directly,
    // so no answer overwrites another.
    const std::size_t slot = next_slot++;
    Call call = recorder.make(name, std::move(args), slot);
    // Counting before dispatch makes the wait one answer beyond now, whether the handler answered
    // inline or from a task.
    const int before = recorder.total();
    EXPECT_TRUE(invoke_handler(call, services)) << name;
    EXPECT_TRUE(recorder.wait_for(before + 1)) << name;
    // The record comes back even when the wait timed out; the expectations above report that.
    return recorder.answer(slot);
  }
  std::size_t next_slot = 1000;
};

TEST_F(Dispatcher, UnknownNamesAreLeftUntouched) {
  // Near misses in case, spacing, one letter, a trailing newline or NUL, plus an empty name and a
  // plug-in command: none is a name the dispatcher handles.
  const std::vector<std::string> names = {"Stat_dir",
                                          "stat_dir ",
                                          " stat_dir",
                                          "stat_di",
                                          "STAT_DIR",
                                          "rename_filE",
                                          "probe_mediA",
                                          "",
                                          "move_file_to_folder\n",
                                          "copy_file_to_clipboarD",
                                          std::string("stat_dir\0", 9),
                                          "plugin:fs|read"};
  for (const std::string& name : names) {
    Call call = recorder.make(name, json{{"path", dir.path()}});
    const int before = recorder.total();
    // An unknown name returns false and leaves the call as it was: name, arguments and an
    // unanswered responder are still the caller's.
    EXPECT_FALSE(invoke_handler(call, services)) << name;
    EXPECT_EQ(call.name, name);
    EXPECT_EQ(call.args, json({{"path", dir.path()}}));
    EXPECT_FALSE(call.responder.answered());
    EXPECT_EQ(recorder.total(), before);
    call.responder.reject("not found");  // what the bridge does next
  }
}

// Messages name the key and the command, then the reason: a missing key, or the JSON type found,
// with floating point always printed with a decimal point, arrays as sequence and objects as map.
TEST_F(Dispatcher, ArgumentErrorsNameKeyAndCommand) {
  const std::string file = dir.write("clip.mp4");
  struct Case {
    std::string command;
    json args;
    std::string error;
  };
  const Case cases[] = {
      {"rename_file",
       {{"filePath", file}},
       "invalid args `newName` for command `rename_file`: command rename_file missing required key newName"},
      {"rename_file",
       {{"newName", 5}},
       "invalid args `filePath` for command `rename_file`: command rename_file missing required key filePath"},
      {"move_file_to_folder",
       {{"filePath", file}, {"folderName", 5}},
       "invalid args `folderName` for command `move_file_to_folder`: invalid type: integer `5`, expected a string"},
      {"move_file_to_folder",
       {{"filePath", file}, {"folderName", -3}},
       "invalid args `folderName` for command `move_file_to_folder`: invalid type: integer `-3`, expected a string"},
      {"undo_move_file",
       {{"filePath", nullptr}},
       "invalid args `filePath` for command `undo_move_file`: invalid type: null, expected a string"},
      {"undo_move_file",
       {{"filePath", true}},
       "invalid args `filePath` for command `undo_move_file`: invalid type: boolean `true`, expected a string"},
      {"copy_file_to_clipboard",
       {{"filePath", 1.5}},
       "invalid args `filePath` for command `copy_file_to_clipboard`: invalid type: floating point `1.5`, expected a "
       "string"},
      {"copy_file_to_clipboard",
       {{"filePath", 2.0}},
       "invalid args `filePath` for command `copy_file_to_clipboard`: invalid type: floating point `2.0`, expected a "
       "string"},
      {"copy_file_to_clipboard",
       {{"filePath", 1e21}},
       "invalid args `filePath` for command `copy_file_to_clipboard`: invalid type: floating point "
       "`1000000000000000000000.0`, expected a string"},
      {"rename_file",
       {{"filePath", json::array({file})}, {"newName", "x"}},
       "invalid args `filePath` for command `rename_file`: invalid type: sequence, expected a string"},
      {"rename_file",
       {{"filePath", json::object()}, {"newName", "x"}},
       "invalid args `filePath` for command `rename_file`: invalid type: map, expected a string"},
      {"stat_dir", json::object(),
       "invalid args `path` for command `stat_dir`: command stat_dir missing required key path"},
      {"stat_dir", json::array({dir.path()}),
       "invalid args `path` for command `stat_dir`: command stat_dir missing required key path"},
      {"stat_dir",
       {{"Path", dir.path()}},
       "invalid args `path` for command `stat_dir`: command stat_dir missing required key path"},
      {"probe_media",
       {{"path", nullptr}},
       "invalid args `path` for command `probe_media`: invalid type: null, expected a string"},
      {"probe_media_ffprobe",
       {{"path", 5}},
       "invalid args `path` for command `probe_media_ffprobe`: invalid type: integer `5`, expected a string"},
      {"audio_track_names",
       {{"path", file}},
       "invalid args `filePath` for command `audio_track_names`: command audio_track_names missing required key "
       "filePath"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args.dump());
    // Argument errors are answered, not thrown: exactly once, not ok, the message as a JSON
    // string.
    const testing::Answer answer = run(c.command, c.args);
    EXPECT_EQ(answer.count, 1);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(json::parse(answer.json), json(c.error));
  }
  // Nothing was touched: the file is where it was, no folder was made.
  EXPECT_TRUE(exists(file));
  // clip.mp4 is still the folder's only entry, so no failing move made a folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  EXPECT_TRUE(clipboard.copied.empty());
  EXPECT_EQ(json::parse(run("stat_dir", {{"path", dir.path()}}).json).size(), 1u);
}

// These handlers answer on the calling thread, and keys a command does not read, such as newName
// on a move, are ignored rather than refused.
TEST_F(Dispatcher, InPlaceCommandsAnswerAtOnceAndIgnoreExtraKeys) {
  const std::string file = dir.write("clips/clip.mp4");
  Call call = recorder.make("move_file_to_folder",
                            {{"filePath", file}, {"folderName", " reject "}, {"extra", 1}, {"newName", "zzz"}});
  ASSERT_TRUE(invoke_handler(call, services));
  // total is already 1 with no wait: the move was answered before invoke_handler returned.
  ASSERT_EQ(recorder.total(), 1);  // answered before invoke_handler returned
  testing::Answer answer = recorder.answer();
  ASSERT_TRUE(answer.ok) << answer.json;
  // " reject " came out as "reject": the spaces are trimmed, and the folder is made inside the
  // file's own folder.
  EXPECT_EQ(json::parse(answer.json), dir / "clips/reject/clip.mp4");

  // undo moves the file back to the parent folder; its folderName of 7 would be a type error if
  // undo read that key.
  answer = run("undo_move_file", {{"filePath", dir / "clips/reject/clip.mp4"}, {"folderName", 7}});
  ASSERT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(json::parse(answer.json), dir / "clips/clip.mp4");

  answer = run("rename_file", {{"filePath", dir / "clips/clip.mp4"}, {"newName", "b"}, {"path", 1}});
  ASSERT_TRUE(answer.ok) << answer.json;
  // The extension is kept: a newName of "b" gives b.mp4.
  EXPECT_EQ(json::parse(answer.json), dir / "clips/b.mp4");

  answer = run("copy_file_to_clipboard", {{"filePath", dir / "clips/b.mp4"}});
  ASSERT_TRUE(answer.ok);
  // A success with nothing to return answers JSON null.
  EXPECT_EQ(answer.json, "null");
  EXPECT_EQ(clipboard.copied, std::vector<std::string>{dir / "clips/b.mp4"});

  answer = run("copy_file_to_clipboard", {{"filePath", dir.path()}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(json::parse(answer.json), "Not a file: " + dir.path());
}

// Latin-1 names from an old drive: "caf\xE9" and "caf\xE8" are not UTF-8.
// The page gets each name as a text of its own (the bytes that are not UTF-8
// as escape characters U+EF00 + byte) and every command given that text
// reaches that file, and only that file.
TEST_F(Dispatcher, NamesThatAreNotUtf8AreListedAndReachedByTheirOwnText) {
  // e(byte) is the page's text for one byte that is not UTF-8: code point 0xEF00 + byte as UTF-8,
  // so 0xE9 becomes U+EFE9.
  const auto e = [](unsigned char byte) {
    std::string out;
    append_utf8(out, 0xEF00 + byte);
    return out;
  };
  dir.write("caf\xE9.mp4", "e9");
  dir.write("caf\xE8.mp4", "e8");
  // A name that really is U+FFFD in UTF-8 must stay its own entry and be left untouched by every
  // command below.
  dir.write("caf\xEF\xBF\xBD.mp4", "fffd");  // what both used to read as
  const std::string e9 = "caf" + e(0xE9) + ".mp4";
  const std::string e8 = "caf" + e(0xE8) + ".mp4";

  testing::Answer answer = run("stat_dir", {{"path", dir.path()}});
  ASSERT_TRUE(answer.ok) << answer.json;
  std::map<std::string, std::uint64_t> sizes;
  for (const json& entry : json::parse(answer.json)) sizes[entry["name"]] = entry["size"];
  // Each file keeps its own size, 2, 2 and 4 bytes, so no two names were merged into one.
  EXPECT_EQ(sizes, (std::map<std::string, std::uint64_t>{{e9, 2}, {e8, 2}, {"caf\uFFFD.mp4", 4}}));

  // A folder of its own, reached by its text.
  dir.write("d\xE9j\xE0/inner.mp4", "inner");
  // A folder given by its escaped text is found under its raw bytes.
  answer = run("stat_dir", {{"path", dir / ("d" + e(0xE9) + "j" + e(0xE0))}});
  ASSERT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(json::parse(answer.json).at(0)["name"], "inner.mp4");

  // Rename to another Latin-1 name: the answer is the new path's text.
  answer = run("rename_file", {{"filePath", dir / e9}, {"newName", "f" + e(0xEA) + "te"}});
  ASSERT_TRUE(answer.ok) << answer.json;
  const std::string renamed = dir / ("f" + e(0xEA) + "te.mp4");
  EXPECT_EQ(json::parse(answer.json), renamed);
  // On disk the new name has the raw byte 0xEA, and the content "e9" shows it is the same file.
  EXPECT_EQ(testing::read_file(dir / "f\xEAte.mp4"), "e9");
  EXPECT_FALSE(exists(dir / "caf\xE9.mp4"));

  // Move into "reject" and back.
  answer = run("move_file_to_folder", {{"filePath", renamed}, {"folderName", "reject"}});
  ASSERT_TRUE(answer.ok) << answer.json;
  const std::string rejected = dir / ("reject/f" + e(0xEA) + "te.mp4");
  EXPECT_EQ(json::parse(answer.json), rejected);
  EXPECT_EQ(testing::read_file(dir / "reject/f\xEAte.mp4"), "e9");
  EXPECT_FALSE(exists(dir / "f\xEAte.mp4"));

  answer = run("undo_move_file", {{"filePath", rejected}});
  ASSERT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(json::parse(answer.json), renamed);
  EXPECT_EQ(testing::read_file(dir / "f\xEAte.mp4"), "e9");
  EXPECT_FALSE(exists(dir / "reject/f\xEAte.mp4"));

  // A destination folder whose name is not UTF-8 either.
  answer = run("move_file_to_folder", {{"filePath", dir / e8}, {"folderName", e(0xC9) + "t" + e(0xE9)}});
  // The folder name's escapes become raw bytes too, so the folder is made under its byte name.
  ASSERT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(json::parse(answer.json), dir / (e(0xC9) + "t" + e(0xE9) + "/" + e8));
  EXPECT_EQ(testing::read_file(dir / "\xC9t\xE9/caf\xE8.mp4"), "e8");

  answer = run("copy_file_to_clipboard", {{"filePath", renamed}});
  ASSERT_TRUE(answer.ok) << answer.json;
  // The clipboard gets the raw on-disk bytes, not the page's text.
  EXPECT_EQ(clipboard.copied, std::vector<std::string>{dir / "f\xEAte.mp4"});

  // A message that quotes the path quotes the page's text of it.
  const std::string folder = dir / ("d" + e(0xE9) + "j" + e(0xE0));
  answer = run("copy_file_to_clipboard", {{"filePath", folder}});
  ASSERT_FALSE(answer.ok);
  // The error quotes the path as the page sent it, escapes and all.
  EXPECT_EQ(json::parse(answer.json), "Not a file: " + folder);

  // The real U+FFFD file still holds its own content.
  EXPECT_EQ(testing::read_file(dir / "caf\xEF\xBF\xBD.mp4"), "fffd");
}

TEST_F(Dispatcher, StatDirRunsAsATask) {
  dir.write("a.mp4", "abc");
  // The extra key "other" is ignored, and the raw JSON prefix shows the fields come in the order
  // name, size, modified.
  testing::Answer answer = run("stat_dir", {{"path", dir.path()}, {"other", false}});
  ASSERT_TRUE(answer.ok) << answer.json;
  const json entries = json::parse(answer.json);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["name"], "a.mp4");
  EXPECT_EQ(entries[0]["size"], 3);
  EXPECT_EQ(answer.json.rfind("[{\"name\":\"a.mp4\",\"size\":3,\"modified\":", 0), 0u) << answer.json;

  answer = run("stat_dir", {{"path", dir / "missing"}});
  EXPECT_FALSE(answer.ok);
  EXPECT_TRUE(json::parse(answer.json).get<std::string>().ends_with("(os error 2)")) << answer.json;
}

TEST_F(Dispatcher, ProbeCommandsAnswerThroughTheRuntime) {
  // One second of a 64x48 picture and a tone whose track is named.
  const std::string clip = dir / "clip.mkv";
  // Builds a real one-second clip with the ffmpeg command line, so the test needs ffmpeg; the
  // audio stream gets the title English.
  const std::string make =
      "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x48:rate=10:duration=1 -f lavfi "
      "-i sine=duration=1 -c:v mpeg4 -c:a aac -metadata:s:a:0 title=English '" +
      clip + "'";
  ASSERT_EQ(std::system(make.c_str()), 0);

  // Both probe commands must report the same fields for the same clip.
  for (const std::string command : {"probe_media", "probe_media_ffprobe"}) {
    SCOPED_TRACE(command);
    testing::Answer answer = run(command, {{"path", clip}});
    ASSERT_EQ(answer.count, 1);
    ASSERT_TRUE(answer.ok) << answer.json;
    const json result = json::parse(answer.json);
    EXPECT_EQ(result["width"], 64);
    EXPECT_EQ(result["height"], 48);
    EXPECT_NEAR(result["duration"].get<double>(), 1.0, 0.1);
    EXPECT_GT(result["bitrate"].get<std::uint64_t>(), 0u);

    answer = run(command, {{"path", dir / "none.mp4"}});
    ASSERT_EQ(answer.count, 1);
    EXPECT_FALSE(answer.ok);
    const std::string error = json::parse(answer.json).get<std::string>();
    // Either wording passes: a missing file may be reported as "(os error 2)" or as "No such file
    // or directory".
    EXPECT_TRUE(error.ends_with("(os error 2)") || error.find("No such file or directory") != std::string::npos)
        << error;
  }

  testing::Answer answer = run("audio_track_names", {{"filePath", clip}});
  ASSERT_TRUE(answer.ok) << answer.json;
  // One audio track, listed with index 1 and its title.
  EXPECT_EQ(answer.json, R"([{"index":1,"name":"English"}])");
  answer = run("audio_track_names", {{"filePath", dir / "none.mp4"}});
  EXPECT_FALSE(answer.ok);
  EXPECT_NE(json::parse(answer.json).get<std::string>().find("No such file or directory"), std::string::npos)
      << answer.json;
}

TEST_F(Dispatcher, AThousandConcurrentTaskCallsEachAnsweredOnce) {
  dir.write("a.mp4");
  dir.write("b.mp4");
  constexpr int kCalls = 1000;
  for (int i = 0; i < kCalls; ++i) {
    // Every tenth call has a bad argument, every seventh names a missing folder.
    json args = i % 10 == 0 ? json{{"path", i}} : json{{"path", i % 7 == 0 ? dir / "missing" : dir.path()}};
    Call call = recorder.make("stat_dir", std::move(args), static_cast<std::size_t>(i));
    // A known name returns true even with bad arguments; the error comes back through the
    // responder.
    ASSERT_TRUE(invoke_handler(call, services));
  }
  ASSERT_TRUE(recorder.wait_for(kCalls));
  const std::vector<testing::Answer> answers = recorder.answers();
  for (int i = 0; i < kCalls; ++i) {
    SCOPED_TRACE(i);
    // Exactly one answer per call, even with a thousand calls at once.
    EXPECT_EQ(answers[i].count, 1);
    EXPECT_EQ(answers[i].ok, i % 10 != 0 && i % 7 != 0);
    if (answers[i].ok) {
      // Both a.mp4 and b.mp4 are listed.
      EXPECT_EQ(json::parse(answers[i].json).size(), 2u);
    }
  }
  // The runtime never grew past the 64 it was given.
  EXPECT_LE(runtime.thread_count(), 64u);
}

}  // namespace
}  // namespace vm
