// The player plug-in end to end against real libmpv, without a window:
// video and audio go nowhere (vo=null, ao=null), everything else is real.
#include "plugins/player/player_plugin.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>

#include "player/clip_fixture.h"
#include "player/page_options.h"
#include "player/player_host.h"

namespace vm::player {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using testing::Answer;
using testing::pump_for;
using testing::pump_until;

// The options and observations the page starts its player with.
json page_config() {
  // Each pair names a property and the format its changes should come in. The tests read
  // "duration", "pause", "time-pos", "loop-file" and "seeking" back through sink_.changes, so a
  // property left off this list gives those tests nothing to wait for.
  return {
      {"initialOptions", testing::page_initial_options()},
      {"observedProperties", json::array({
                                 {"pause", "flag"},
                                 {"time-pos", "double"},
                                 {"duration", "double"},
                                 {"eof-reached", "flag"},
                                 {"aid", "string"},
                                 {"loop-file", "string"},
                                 {"seeking", "flag"},
                             })},
  };
}

// Forcing vo=null and ao=null lets libmpv run with no window and no audio device. Forced pairs win
// over the page's initialOptions, as ForcedOptionsWinOverThePagesOptions checks with
// forced_options(), so a vo from the page cannot undo this.
PlayerOptions headless() {
  PlayerOptions options;
  options.forced.emplace_back("vo", "null");
  options.forced.emplace_back("ao", "null");
  options.video = false;
  return options;
}

// The clips are made once for the whole suite and shared by every test, and no test writes to
// them. Each test gets its own plugin, recording sink and task runtime.
class PlayerPluginTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The folder is a raw static pointer because it must outlive every test in the suite;
    // TearDownTestSuite deletes it.
    clips_ = new testing::ClipFolder();
    // make gives back the clip's path, or an empty string if ffmpeg failed, which SetUp checks.
    // This is a 320x240 test pattern at 25 fps lasting 2.0 s, so its duration reads as 2.0 within
    // 0.1.
    clip_ = clips_->make("clip.mp4", "testsrc=size=320x240:rate=25", 2.0);
    // This clip lasts 3.0 s against 2.0 s, so a duration above 2.5 can only be this one; its name
    // also holds a space.
    longer_clip_ = clips_->make("longer clip.mp4", "testsrc=size=320x240:rate=25", 3.0);
  }
  static void TearDownTestSuite() {
    delete clips_;
    clips_ = nullptr;
  }

  void SetUp() override {
    // A failed ASSERT here ends SetUp before a plugin exists, which is why TearDown checks plugin_
    // before sending stop.
    ASSERT_FALSE(clip_.empty()) << "ffmpeg could not make the test clip";
    make_plugin(headless());
  }

  void TearDown() override {
    // Stop is sent through call, which pumps until the answer comes, so the player is stopped
    // before the plugin is destroyed.
    if (plugin_) call("stop");
    plugin_.reset();
  }

  void make_plugin(PlayerOptions options) {
    // Replaces any earlier plugin without stopping it. ForcedOptionsWinOverThePagesOptions relies
    // on this to swap out the never-started plugin that SetUp made.
    plugin_ = std::make_unique<PlayerPlugin>(shell::PluginHost{&sink_, nullptr, &work_, nullptr}, std::move(options));
  }

  // Returns at once without pumping, so several requests can be queued before any is answered. The
  // Answer is shared so the callback can still fill it after send has returned.
  std::shared_ptr<Answer> send(const std::string& operation, json args = json::object(),
                               const std::string& window = "main") {
    // The window label goes both into the arguments and into the call context. page = 1 is the
    // page that AGonePageTakesItsPlayerWithIt drops with page_gone(1).
    args["windowLabel"] = window;
    auto answer = std::make_shared<Answer>();
    shell::CallContext context;
    context.window_label = window;
    context.webview_label = window;
    context.page = 1;
    plugin_->invoke(operation, args, context, testing::answer_into(answer));
    return answer;
  }

  // EXPECT rather than ASSERT, so an answer that never comes is reported but the test goes on with
  // an Answer whose arrived flag is still false.
  Answer call(const std::string& operation, json args = json::object(), const std::string& window = "main") {
    auto answer = send(operation, std::move(args), window);
    EXPECT_TRUE(pump_until([&] { return answer->arrived; })) << operation << " was never answered";
    return *answer;
  }

  void start() {
    auto started = call("start", {{"mpvConfig", page_config()}});
    ASSERT_TRUE(started.ok) << started.value;
  }

  // Null duration changes, which come while no file is known yet, are skipped. Only a numeric one
  // ends the wait.
  void load_and_wait_for_duration() {
    auto loaded = call("command", {{"name", "loadfile"}, {"args", {clip_}}});
    ASSERT_TRUE(loaded.ok) << loaded.value;
    ASSERT_TRUE(pump_until([&] {
      for (const auto& d : sink_.changes("duration"))
        if (d.is_number()) return true;
      return false;
    }));
  }

  // Static inline members, so all tests share the suite-wide clips without a separate definition.
  static inline testing::ClipFolder* clips_ = nullptr;
  static inline std::string clip_;
  static inline std::string longer_clip_;
  // work_ and sink_ are declared before plugin_, so plugin_ is destroyed first while the runtime
  // and sink it was given still exist.
  TaskRuntime work_;
  testing::RecordingSink sink_;
  std::unique_ptr<PlayerPlugin> plugin_;
};

TEST_F(PlayerPluginTest, LoadingAClipReportsItsDurationAsAWindowEvent) {
  start();
  load_and_wait_for_duration();
  // Keeps the last numeric duration; earlier null changes are passed over.
  double duration = 0;
  for (const auto& d : sink_.changes("duration"))
    if (d.is_number()) duration = d.get<double>();
  EXPECT_NEAR(duration, 2.0, 0.1);
  // Every event recorded so far, including those from start, is checked, not only the duration
  // ones.
  for (const auto& event : sink_.events()) {
    EXPECT_EQ(event.window, "main");
    EXPECT_EQ(event.name, "mpv-event-main");
    EXPECT_EQ(event.payload["event"], "property-change");
  }
  // Data comes in the observed format: flags as booleans, strings as text.
  for (const auto& pause : sink_.changes("pause")) EXPECT_TRUE(pause.is_boolean()) << pause;
  for (const auto& loop : sink_.changes("loop-file")) EXPECT_TRUE(loop.is_string() || loop.is_null()) << loop;
}

// A page that has moved on to the next clip must be able to tell a late
// change of the clip before from one of its new clip.
TEST_F(PlayerPluginTest, EachChangeNamesTheFileThatHadStartedWhenItCame) {
  ASSERT_FALSE(longer_clip_.empty());
  start();
  // Before any load, the events from start carry a null path.
  for (const auto& event : sink_.events()) EXPECT_TRUE(event.payload["path"].is_null()) << event.payload;
  load_and_wait_for_duration();
  // Two loads sent together: the first may start, report and be replaced
  // before the second starts.
  auto first = send("command", {{"name", "loadfile"}, {"args", {clip_}}});
  // Sent straight after the first without pumping, so both loads are queued at once.
  auto second = send("command", {{"name", "loadfile"}, {"args", {longer_clip_}}});
  ASSERT_TRUE(pump_until([&] { return first->arrived && second->arrived; }));
  // Waits until the latest duration belongs to the 3-second clip, so every report of the first
  // clip has arrived by then.
  ASSERT_TRUE(pump_until([&] {
    auto durations = sink_.changes("duration");
    return !durations.empty() && durations.back().is_number() && durations.back().get<double>() > 2.5;
  }));
  for (const auto& event : sink_.events()) {
    const json& data = event.payload["data"];
    if (event.payload["name"] != "duration" || !data.is_number()) continue;
    // A duration of 2.0 must name clip_ and 3.0 must name longer_clip_. The 2.5 split lies between
    // the two lengths.
    const auto& expected = data.get<double>() > 2.5 ? longer_clip_ : clip_;
    EXPECT_EQ(event.payload["path"], expected) << data;
  }
  // What comes after the second clip has started names it.
  sink_.clear();
  ASSERT_TRUE(call("set_property", {{"name", "pause"}, {"value", true}}).ok);
  ASSERT_TRUE(pump_until([&] { return !sink_.changes("pause").empty(); }));
  for (const auto& event : sink_.events()) EXPECT_EQ(event.payload["path"], longer_clip_) << event.payload;
}

TEST_F(PlayerPluginTest, PlayingAndPausingSendTimeAndPauseEvents) {
  start();
  load_and_wait_for_duration();
  // Pause is cleared explicitly so the test does not depend on how the page's initial options set
  // it.
  ASSERT_TRUE(call("set_property", {{"name", "pause"}, {"value", false}}).ok);
  ASSERT_TRUE(pump_until([&] {
    for (const auto& t : sink_.changes("time-pos"))
      if (t.is_number() && t.get<double>() > 0.2) return true;
    return false;
  })) << "time-pos never moved past 0.2 s";
  ASSERT_TRUE(call("set_property", {{"name", "pause"}, {"value", true}}).ok);
  ASSERT_TRUE(pump_until([&] {
    auto pauses = sink_.changes("pause");
    // Only the latest change counts, because earlier pause changes in the record may still say
    // false.
    return !pauses.empty() && pauses.back() == true;
  }));
  auto paused = call("get_property", {{"name", "pause"}, {"format", "flag"}});
  ASSERT_TRUE(paused.ok);
  EXPECT_EQ(paused.value, true);
}

TEST_F(PlayerPluginTest, SeeksToAnAbsolutePosition) {
  start();
  load_and_wait_for_duration();
  // Paused first, so time-pos stays at the seek target instead of running past it.
  ASSERT_TRUE(call("set_property", {{"name", "pause"}, {"value", true}}).ok);
  // Seek arguments are text. "absolute+exact" asks libmpv to land on 1.5 itself, not on the
  // nearest keyframe.
  auto seek = call("command", {{"name", "seek"}, {"args", {"1.5", "absolute+exact"}}});
  ASSERT_TRUE(seek.ok) << seek.value;
  // Each turn of the loop is a full get_property call that pumps on its own, repeated until
  // time-pos is within 0.05 of 1.5.
  ASSERT_TRUE(pump_until([&] {
    auto position = call("get_property", {{"name", "time-pos"}, {"format", "double"}});
    return position.ok && position.value.is_number() && std::abs(position.value.get<double>() - 1.5) < 0.05;
  })) << "time-pos never reached 1.5";
}

TEST_F(PlayerPluginTest, ReadsAndWritesVolumeInEachFormat) {
  start();
  ASSERT_TRUE(call("set_property", {{"name", "volume"}, {"value", 42}}).ok);
  // The same stored volume reads back in the requested format: 42.0 as a double, 42 as an int64.
  EXPECT_EQ(call("get_property", {{"name", "volume"}, {"format", "double"}}).value, 42.0);
  EXPECT_EQ(call("get_property", {{"name", "volume"}, {"format", "int64"}}).value, 42);
  ASSERT_TRUE(call("set_property", {{"name", "volume"}, {"value", 12.5}}).ok);
  EXPECT_EQ(call("get_property", {{"name", "volume"}, {"format", "double"}}).value, 12.5);
  ASSERT_TRUE(call("set_property", {{"name", "mute"}, {"value", true}}).ok);
  EXPECT_EQ(call("get_property", {{"name", "mute"}, {"format", "flag"}}).value, true);
  // A flag read in string format comes back as libmpv's text for it, "yes".
  EXPECT_EQ(call("get_property", {{"name", "mute"}, {"format", "string"}}).value, "yes");
  ASSERT_TRUE(call("set_property", {{"name", "speed"}, {"value", 1.25}}).ok);
  EXPECT_EQ(call("get_property", {{"name", "speed"}, {"format", "double"}}).value, 1.25);
  // The page's "set" command takes the value as text.
  ASSERT_TRUE(call("command", {{"name", "set"}, {"args", {"loop-file", "inf"}}}).ok);
  EXPECT_EQ(call("get_property", {{"name", "loop-file"}, {"format", "string"}}).value, "inf");
}

TEST_F(PlayerPluginTest, UnknownOrUnavailableReadsAreNullAndErrorsCarryText) {
  start();
  // An unknown property is answered ok with null, not as an error, so the page can tell "no value"
  // from a failed call.
  auto unknown = call("get_property", {{"name", "no-such-property"}, {"format", "double"}});
  ASSERT_TRUE(unknown.ok);
  EXPECT_TRUE(unknown.value.is_null());
  // Nothing loaded: no duration yet.
  auto duration = call("get_property", {{"name", "duration"}, {"format", "double"}});
  ASSERT_TRUE(duration.ok);
  EXPECT_TRUE(duration.value.is_null());

  // Unlike a read, an unknown command fails, and its answer carries non-empty error text.
  auto command = call("command", {{"name", "no-such-command"}, {"args", json::array()}});
  EXPECT_FALSE(command.ok);
  ASSERT_TRUE(command.value.is_string());
  EXPECT_FALSE(command.value.get<std::string>().empty());

  // libmpv's own error text reaches the page.
  auto bad_value = call("set_property", {{"name", "volume"}, {"value", "loud"}});
  EXPECT_FALSE(bad_value.ok);
  EXPECT_EQ(bad_value.value, mpv_error_string(MPV_ERROR_PROPERTY_FORMAT)) << bad_value.value;
  auto bad_seek_target = call("command", {{"name", "set"}, {"args", {"aid", "99"}}});
  EXPECT_TRUE(bad_seek_target.ok) << bad_seek_target.value;  // an absent track is accepted, as libmpv does

  // "node" is not a format the page may ask for; parse_format refuses it in the policy tests.
  auto bad_format = call("get_property", {{"name", "volume"}, {"format", "node"}});
  EXPECT_FALSE(bad_format.ok);
}

// Covers command names outside the player's set, loadfile targets that are not plain absolute file
// paths or that carry extra options, set on properties outside the allowed list, and a seek target
// holding a semicolon.
TEST_F(PlayerPluginTest, RefusesCommandsAndWritesOutsideThePlayersNeeds) {
  start();
  const std::vector<std::pair<std::string, std::vector<std::string>>> refused = {
      {"run", {"/bin/sh", "-c", "touch /tmp/vm-player-pwned"}},
      {"subprocess", {"/bin/true"}},
      {"load-script", {"/tmp/x.lua"}},
      {"screenshot-to-file", {"/tmp/x.png"}},
      {"write-watch-later-config", {}},
      {"loadfile", {"relative.mp4"}},
      {"loadfile", {"av://lavfi:testsrc"}},
      {"loadfile", {clip_, "replace", "script=/tmp/x.lua"}},
      {"set", {"input-ipc-server", "/tmp/vm-socket"}},
      {"set", {"lavfi-complex", "movie=/etc/passwd[ao]"}},
      {"seek", {"1;quit", "absolute"}},
  };
  // Each refusal is checked on its own, and the player must still answer the next command.
  for (const auto& [name, args] : refused) {
    auto answer = call("command", {{"name", name}, {"args", args}});
    EXPECT_FALSE(answer.ok) << name;
  }
  EXPECT_FALSE(call("set_property", {{"name", "stream-record"}, {"value", "/tmp/x.mkv"}}).ok);
  // Had the run command gone through, the shell would have created this file; its absence shows
  // nothing ran.
  EXPECT_FALSE(std::filesystem::exists("/tmp/vm-player-pwned"));
  // The player still runs.
  EXPECT_TRUE(call("get_property", {{"name", "pause"}, {"format", "flag"}}).ok);
}

TEST_F(PlayerPluginTest, AFileNameStaysAFileName) {
  start();
  // A name that would be a command line or an option if it were ever joined.
  const std::string path = (clips_->path() / "a b; quit \"x\" --script=y.mp4").string();
  std::filesystem::copy_file(clip_, path);
  auto loaded = call("command", {{"name", "loadfile"}, {"args", {path}}});
  ASSERT_TRUE(loaded.ok) << loaded.value;
  // The path property must equal the whole name, character for character, so no part of it was
  // read as anything else.
  ASSERT_TRUE(pump_until([&] {
    auto name = call("get_property", {{"name", "path"}, {"format", "string"}});
    return name.ok && name.value == path;
  }));
  // A numeric duration shows libmpv opened the copied clip under that name.
  ASSERT_TRUE(pump_until([&] {
    auto duration = call("get_property", {{"name", "duration"}, {"format", "double"}});
    return duration.value.is_number();
  }));
}

// A FIFO is never opened as a clip (its load waited for a writer for ever,
// and the window's later player calls behind it), nor a device (/dev/zero was
// read for seconds), and a path holding a NUL is not cut short to name
// another file.
TEST_F(PlayerPluginTest, ALoadOfAFifoADeviceOrAPathWithANulIsRefused) {
  start();
  // This name is removed again before the test ends, so the folder shared with later tests does
  // not keep a FIFO.
  const std::string fifo = (clips_->path() / "pipe.mp4").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The NUL is added with an explicit length because a literal would stop at it. Cut at the NUL,
  // the path would name clip_ itself.
  const std::string with_nul = clip_ + std::string(1, '\0') + ".mkv";
  for (const std::string& path : {fifo, std::string("/dev/zero"), with_nul}) {
    SCOPED_TRACE(path);
    auto answer = send("command", {{"name", "loadfile"}, {"args", {path}}});
    // The 5-second bound turns a load that hangs on the FIFO into a failed check instead of a test
    // that never ends.
    ASSERT_TRUE(pump_until([&] { return answer->arrived; }, std::chrono::seconds(5))) << "no answer";
    EXPECT_FALSE(answer->ok);
  }
  std::filesystem::remove(fifo);
  // With the FIFO gone, a normal load must still succeed, so the refusals left the player usable.
  EXPECT_TRUE(call("command", {{"name", "loadfile"}, {"args", {clip_}}}).ok);
}

// A loopback port that counts the connections made to it.
class ListeningPort {
 public:
  // The address stays zeroed apart from family and host, so the port is 0 and the kernel picks a
  // free one, which getsockname then reads back.
  ListeningPort() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // On any failure port_ stays 0; the test asserts a nonzero port before using it.
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
  }
  ~ListeningPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  // Copying is deleted because the object owns the socket descriptor and closes it once.
  ListeningPort(const ListeningPort&) = delete;
  ListeningPort& operator=(const ListeningPort&) = delete;

  int port() const { return port_; }

  // Whether anything connects within `wait`.
  bool connected_within(std::chrono::milliseconds wait) const {
    pollfd ready{fd_, POLLIN, 0};
    // poll returns 0 on timeout and -1 on error, and both give false.
    return ::poll(&ready, 1, static_cast<int>(wait.count())) > 0;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// The page loads a clip by its path, and the player plays that file and
// nothing it points to: a "clip" that is a playlist of web addresses would
// otherwise tell a stranger's server when it was opened, and play what that
// server sends; a folder would play every file in it.
TEST_F(PlayerPluginTest, AClipNeverLeadsThePlayerToOtherFilesOrAddresses) {
  const ListeningPort server;
  ASSERT_NE(server.port(), 0);
  const std::string address = "http://127.0.0.1:" + std::to_string(server.port()) + "/clip.mp4";
  const std::string web_list = (clips_->path() / "web list.mp4").string();
  // An M3U playlist saved under a .mp4 name, so the extension does not give it away. Its one entry
  // is the local server's address.
  std::ofstream(web_list) << "#EXTM3U\n" << address << "\n";
  const std::string stream_list = (clips_->path() / "stream list.mp4").string();
  // An HLS-style list whose only segment is the same address.
  std::ofstream(stream_list) << "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\n" << address << "\n#EXT-X-ENDLIST\n";
  const std::string local_list = (clips_->path() / "local list.mp4").string();
  // A list naming only clip_, a file the player could otherwise open.
  std::ofstream(local_list) << "#EXTM3U\n" << clip_ << "\n";
  // A directory with a .mp4 name that holds a playable copy of the clip.
  const std::string folder = (clips_->path() / "folder.mp4").string();
  std::filesystem::create_directory(folder);
  std::filesystem::copy_file(clip_, folder + "/inside.mp4");

  start();
  for (const std::string& path : {web_list, stream_list, local_list, folder}) {
    SCOPED_TRACE(path);
    auto loaded = call("command", {{"name", "loadfile"}, {"args", {path}}});
    EXPECT_FALSE(loaded.ok) << loaded.value;
    auto playing = call("get_property", {{"name", "path"}, {"format", "string"}});
    // After each refusal, path may be unset or the refused name itself, but never clip_, the
    // folder's inner file or the address.
    EXPECT_TRUE(!playing.value.is_string() || playing.value == path) << playing.value;
  }
  // Two seconds without a connection to the server shows no refused list was followed to its
  // address.
  EXPECT_FALSE(server.connected_within(2s)) << "the player asked " << address;
  // The player still plays clips.
  EXPECT_TRUE(call("command", {{"name", "loadfile"}, {"args", {clip_}}}).ok);
}

// A list that the demuxer reads itself ("ffconcat") names a pipe beside it
// that nothing writes to: following it, the player would wait for a writer
// for ever, and every clip after it would stay loading.
TEST_F(PlayerPluginTest, AListNamingAPipeIsRefusedAndThePlayerGoesOn) {
  const std::string pipe = (clips_->path() / "pipe.ts").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Whatever happens, an open of the pipe that waits is let go at the end.
  struct ReleasePipe {
    std::string path;
    ~ReleasePipe() {
      const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
    }
  } release{pipe};
  const std::string list = (clips_->path() / "concat list.mp4").string();
  // The list names pipe.ts relative to its own folder, which is where the FIFO was made.
  std::ofstream(list) << "ffconcat version 1.0\nfile pipe.ts\n";

  start();
  auto loading = send("command", {{"name", "loadfile"}, {"args", {list}}});
  // A 10-second bound, so a load stuck on the pipe fails the test instead of hanging it.
  ASSERT_TRUE(pump_until([&] { return loading->arrived; }, 10s)) << "the load waits for the pipe";
  EXPECT_FALSE(loading->ok) << loading->value;
  auto loaded = call("command", {{"name", "loadfile"}, {"args", {clip_}}});
  EXPECT_TRUE(loaded.ok) << loaded.value;
}

TEST_F(PlayerPluginTest, ALoadAnswersOnceTheFileHasLoadedOrWithWhyItCouldNot) {
  start();
  auto loaded = call("command", {{"name", "loadfile"}, {"args", {clip_}}});
  ASSERT_TRUE(loaded.ok) << loaded.value;
  // Loaded means libmpv knows the clip by the time the page hears back.
  EXPECT_TRUE(call("get_property", {{"name", "duration"}, {"format", "double"}}).value.is_number());

  auto missing = call("command", {{"name", "loadfile"}, {"args", {(clips_->path() / "missing.mp4").string()}}});
  EXPECT_FALSE(missing.ok);
  // A missing file fails with libmpv's own loading-failed text.
  EXPECT_EQ(missing.value, mpv_error_string(MPV_ERROR_LOADING_FAILED));

  const std::string not_media = (clips_->path() / "notes.mp4").string();
  std::ofstream(not_media) << "these are notes, not a clip\n";
  auto unreadable = call("command", {{"name", "loadfile"}, {"args", {not_media}}});
  EXPECT_FALSE(unreadable.ok);
  EXPECT_TRUE(unreadable.value.is_string() && !unreadable.value.get<std::string>().empty()) << unreadable.value;

  // Loads sent together: each replaces the one before, all answer, the last loads.
  std::vector<std::shared_ptr<Answer>> loads;
  // Four loads are queued without pumping in between.
  for (int i = 0; i < 4; ++i) loads.push_back(send("command", {{"name", "loadfile"}, {"args", {clip_}}}));
  ASSERT_TRUE(pump_until([&] {
    for (const auto& load : loads)
      if (!load->arrived) return false;
    return true;
  })) << "a replaced load was never answered";
  // A load replaced by the next one still answers ok, not with an error.
  for (const auto& load : loads) EXPECT_TRUE(load->ok) << load->value;
}

TEST_F(PlayerPluginTest, StopDuringALoadAndStopTwiceAreSafeAndSilenceEvents) {
  start();
  auto loading = send("command", {{"name", "loadfile"}, {"args", {clip_}}});
  // Both stops are queued behind the load before any of them is answered.
  auto first = send("stop");
  auto second = send("stop");
  ASSERT_TRUE(pump_until([&] { return loading->arrived && first->arrived && second->arrived; }));
  EXPECT_TRUE(first->ok);
  EXPECT_TRUE(second->ok);
  // Counts the events recorded so far; half a second of pumping must add none.
  const std::size_t seen = sink_.size();
  pump_for(500ms);
  EXPECT_EQ(sink_.size(), seen) << "events arrived after stop";
  auto after = call("get_property", {{"name", "pause"}, {"format", "flag"}});
  EXPECT_FALSE(after.ok);
  // Once stopped, calls for the window fail with this exact text, the same one given when no start
  // has happened.
  EXPECT_EQ(after.value, "no player is running for window main");
}

TEST_F(PlayerPluginTest, AStartRightAfterAStopRunsAfterIt) {
  start();
  // All three requests are queued before any pumping, in stop, start, read order.
  auto stopping = send("stop");
  auto starting = send("start", {{"mpvConfig", page_config()}});
  auto reading = send("get_property", {{"name", "pause"}, {"format", "flag"}});
  std::vector<std::string> order;
  // "start" is only recorded after "stop" is already in the list, so the order check fails if
  // start's answer comes first.
  ASSERT_TRUE(pump_until([&] {
    if (stopping->arrived && order.empty()) order.push_back("stop");
    if (starting->arrived && order.size() == 1) order.push_back("start");
    return stopping->arrived && starting->arrived && reading->arrived;
  }));
  EXPECT_EQ(order, (std::vector<std::string>{"stop", "start"}));
  EXPECT_TRUE(starting->ok) << starting->value;
  // The read must succeed, so it ran against the new player and not the one just stopped.
  EXPECT_TRUE(reading->ok) << reading->value;
  load_and_wait_for_duration();
}

// A stopped player is kept at rest and taken up by the next start with the
// same options: that start must look like a fresh player to the page.
TEST_F(PlayerPluginTest, AStartAfterAStopBeginsLikeAFreshPlayer) {
  start();
  load_and_wait_for_duration();
  const std::pair<const char*, json> changes[] = {
      {"pause", true}, {"volume", 35}, {"mute", true}, {"speed", 2.5}, {"loop-file", "inf"}, {"aid", "no"},
  };
  // Each change moves a property away from the value the fresh list below expects, so a reused
  // player that kept it would fail.
  for (const auto& [name, value] : changes) ASSERT_TRUE(call("set_property", {{"name", name}, {"value", value}}).ok);
  ASSERT_TRUE(
      call("set_video_margin_ratio", {{"ratio", {{"left", 0.2}, {"right", 0.1}, {"top", 0.3}, {"bottom", 0}}}}).ok);
  ASSERT_TRUE(call("stop").ok);
  // Clearing leaves only the second start's events to check.
  sink_.clear();

  start();
  const std::tuple<const char*, const char*, json> fresh[] = {
      {"pause", "flag", false},
      {"volume", "double", 100.0},
      {"mute", "flag", false},
      {"speed", "double", 1.0},
      {"loop-file", "string", "no"},
      {"aid", "string", "auto"},
      {"path", "string", nullptr},
      {"duration", "double", nullptr},
      {"video-margin-ratio-left", "double", 0.0},
      {"video-margin-ratio-top", "double", 0.0},
  };
  // Each property must be back at its default, and path and duration must read null, so nothing of
  // the earlier clip remains.
  for (const auto& [name, format, expected] : fresh)
    EXPECT_EQ(call("get_property", {{"name", name}, {"format", format}}).value, expected) << name;
  // Every observed property reports its value once, as at a first start, and
  // nothing of the earlier clip comes through.
  ASSERT_TRUE(pump_until([&] { return !sink_.changes("seeking").empty() && !sink_.changes("loop-file").empty(); }));
  // Exactly one pause change, false, as a first start gives, not a leftover true from before the
  // stop.
  EXPECT_EQ(sink_.changes("pause"), std::vector<json>{false});
  EXPECT_EQ(sink_.changes("loop-file"), std::vector<json>{"no"});
  for (const auto& d : sink_.changes("duration")) EXPECT_TRUE(d.is_null()) << d;
  load_and_wait_for_duration();
}

TEST_F(PlayerPluginTest, AStartWithOtherOptionsGetsANewPlayer) {
  start();
  ASSERT_TRUE(call("stop").ok);
  json config = page_config();
  // Overwrites the third entry of the page's options with keep-open=no, so this start's options
  // differ from the first.
  config["initialOptions"][2] = {"keep-open", "no"};
  ASSERT_TRUE(call("start", {{"mpvConfig", config}}).ok);
  EXPECT_EQ(call("get_property", {{"name", "keep-open"}, {"format", "string"}}).value, "no");
  ASSERT_TRUE(call("stop").ok);
  start();
  // The following plain start reads "yes" again, so the keep-open=no player was not the one taken
  // up.
  EXPECT_EQ(call("get_property", {{"name", "keep-open"}, {"format", "string"}}).value, "yes");
  load_and_wait_for_duration();
}

TEST_F(PlayerPluginTest, EachWindowHasItsOwnPlayerAndEvents) {
  start();
  // The same operations with the window label "second" start a separate player.
  ASSERT_TRUE(call("start", {{"mpvConfig", page_config()}}, "second").ok);
  ASSERT_TRUE(call("set_property", {{"name", "volume"}, {"value", 10}}, "second").ok);
  EXPECT_EQ(call("get_property", {{"name", "volume"}, {"format", "double"}}, "second").value, 10.0);
  // Setting volume 10 in the second window leaves main at 100.
  EXPECT_EQ(call("get_property", {{"name", "volume"}, {"format", "double"}}).value, 100.0);
  ASSERT_TRUE(call("command", {{"name", "loadfile"}, {"args", {clip_}}}, "second").ok);
  ASSERT_TRUE(pump_until([&] {
    for (const auto& event : sink_.events())
      if (event.name == "mpv-event-second" && event.payload["name"] == "duration" && event.payload["data"].is_number())
        return true;
    return false;
  }));
  // Each event is named after the window it went to, so the two players' events never cross.
  for (const auto& event : sink_.events()) EXPECT_EQ(event.name, "mpv-event-" + event.window);
  // TearDown stops only main, so the second window's player is stopped here.
  ASSERT_TRUE(call("stop", json::object(), "second").ok);
}

TEST_F(PlayerPluginTest, CallsWithoutAPlayerOrWithBadArgumentsAreRefused) {
  // No start has happened yet, so even a valid load is refused with the no-player text.
  auto early = call("command", {{"name", "loadfile"}, {"args", {clip_}}});
  EXPECT_FALSE(early.ok);
  EXPECT_EQ(early.value, "no player is running for window main");
  EXPECT_TRUE(call("stop").ok);  // stopping nothing is fine

  auto no_label = std::make_shared<Answer>();
  // An empty CallContext carries no window label, and the call is refused.
  plugin_->invoke("stop", json::object(), shell::CallContext{}, testing::answer_into(no_label));
  ASSERT_TRUE(pump_until([&] { return no_label->arrived; }));
  EXPECT_FALSE(no_label->ok);

  // These starts are refused for a disallowed option, a non-text option value and a format the
  // page may not observe.
  EXPECT_FALSE(call("start", {{"mpvConfig", {{"initialOptions", {{"input-ipc-server", "/tmp/s"}}}}}}).ok);
  EXPECT_FALSE(call("start", {{"mpvConfig", {{"initialOptions", {{"vo", 3}}}}}}).ok);
  EXPECT_FALSE(call("start", {{"mpvConfig", {{"observedProperties", {{"pause", "node"}}}}}}).ok);
  EXPECT_FALSE(call("no_such_operation").ok);

  start();
  // After a real start: a seek target given as a number rather than text, a null value, and a
  // ratio that is not an object are each refused.
  EXPECT_FALSE(call("command", {{"name", "seek"}, {"args", {1.5}}}).ok);
  EXPECT_FALSE(call("set_property", {{"name", "volume"}, {"value", nullptr}}).ok);
  EXPECT_FALSE(call("set_video_margin_ratio", {{"ratio", "all"}}).ok);
}

TEST_F(PlayerPluginTest, PlacesTheVideoWithClampedMarginRatios) {
  start();
  auto placed =
      call("set_video_margin_ratio", {{"ratio", {{"left", 0.25}, {"right", 0.7}, {"top", -0.2}, {"bottom", 0.1}}}});
  ASSERT_TRUE(placed.ok) << placed.value;
  // libmpv keeps the ratios as single-precision floats.
  const std::pair<const char*, double> expected[] = {
      {"video-margin-ratio-left", 0.25},
      {"video-margin-ratio-right", 0.49},
      {"video-margin-ratio-top", 0.0},
      {"video-margin-ratio-bottom", 0.1},
  };
  for (const auto& [name, ratio] : expected) {
    auto value = call("get_property", {{"name", name}, {"format", "double"}}).value;
    ASSERT_TRUE(value.is_number()) << name;
    // The 1e-6 tolerance absorbs the float storage, e.g. 0.1 does not read back as exactly 0.1.
    EXPECT_NEAR(value.get<double>(), ratio, 1e-6) << name;
  }
}

TEST_F(PlayerPluginTest, ForcedOptionsWinOverThePagesOptions) {
  // Uses the real forced options in place of headless(), so vo is expected to read "libmpv".
  make_plugin(PlayerOptions{forced_options(), false});
  start();
  EXPECT_EQ(call("get_property", {{"name", "vo"}, {"format", "string"}}).value, "libmpv");
  EXPECT_EQ(call("get_property", {{"name", "load-scripts"}, {"format", "flag"}}).value, false);
  EXPECT_EQ(call("get_property", {{"name", "ytdl"}, {"format", "flag"}}).value, false);
  EXPECT_EQ(call("get_property", {{"name", "osc"}, {"format", "flag"}}).value, false);
  EXPECT_EQ(call("get_property", {{"name", "terminal"}, {"format", "flag"}}).value, false);
  EXPECT_EQ(call("get_property", {{"name", "input-default-bindings"}, {"format", "flag"}}).value, false);
  EXPECT_EQ(call("get_property", {{"name", "keep-open"}, {"format", "string"}}).value, "yes");
  // 150 * 1024 * 1024 is 157286400 bytes.
  EXPECT_EQ(call("get_property", {{"name", "demuxer-max-bytes"}, {"format", "int64"}}).value, 150 * 1024 * 1024);
}

TEST_F(PlayerPluginTest, AGonePageTakesItsPlayerWithIt) {
  start();
  // Page 1 is the page send gives every call, so main's player goes with it and the next read
  // fails.
  plugin_->page_gone(1);
  auto after = call("get_property", {{"name", "pause"}, {"format", "flag"}});
  EXPECT_FALSE(after.ok);
}

}  // namespace
}  // namespace vm::player
