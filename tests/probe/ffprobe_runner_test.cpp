/*
 * Runs the ffprobe runner against fake and real programs. FakeFfprobe supplies a shell body and
 * counts how often it runs. The tests cover the program search and the exact command lines. They
 * check how exit status and both output streams become a result or an error text, and that special
 * files are refused. They also check which descriptors a child sees, and that the time limit or
 * the death of the parent ends everything the child started. Tests that change the current folder
 * or PATH put them back afterwards, because the search and run functions read both.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <algorithm>
#include <fstream>
#include <vector>

#include "core/os_error.h"
#include "fake_ffprobe.h"
#include "media_fixtures.h"
#include "probe/ffprobe_runner.h"
#include "probe/probe_caches.h"
#include "probe/probe_commands.h"
#include "probe/process_runner.h"

namespace vm::probe {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// Only the executable bit and a script header matter here; the search tests never run the file.
void make_executable(const std::string& path) {
  write_text(path, "#!/bin/sh\n");
  ::chmod(path.c_str(), 0755);
}

// Runs `body` with the current folder set to `dir`.
template <class Body>
void in_folder(const std::string& dir, Body body) {
  const fs::path saved = fs::current_path();
  fs::current_path(dir);
  body();
  fs::current_path(saved);
}

TEST(FfprobeSearch, OwnFolderFirstThenAbsolutePathEntries) {
  TempDir own, first, second, plain;
  make_executable(own.file("ffprobe"));
  make_executable(second.file("ffprobe"));
  write_text(first.file("ffprobe"), "not executable");
  fs::create_directory(plain.file("ffprobe"));
  // Entries are tried in order. A folder named ffprobe, a file without the executable bit and an
  // empty entry are all passed over, so the search ends in the second folder.
  const std::string path_list = plain.path().string() + ":" + first.path().string() + "::" + second.path().string();
  // The own-folder argument is searched before the list.
  EXPECT_EQ(find_program_in("ffprobe", own.path().string(), path_list), own.file("ffprobe"));
  EXPECT_EQ(find_program_in("ffprobe", "", path_list), second.file("ffprobe"));
  EXPECT_EQ(find_program_in("ffprobe", "", plain.path().string()), std::nullopt);
  // Relative entries would mean the current folder: never searched.
  in_folder(own.path().string(), [] {
    EXPECT_EQ(find_program_in("ffprobe", "", ".:ffprobe-dir::"), std::nullopt);
    EXPECT_EQ(find_program_in("ffprobe", ".", ""), std::nullopt);
  });
}

TEST(FfprobeSearch, MissingProgram) {
  TempDir cwd;
  make_executable(cwd.file("ffprobe"));
  // PATH is copied now because the setenv calls below may invalidate the pointer getenv returned.
  const char* saved = std::getenv("PATH");
  const std::string saved_path = saved ? saved : "";
  ::setenv("PATH", ".:", 1);
  // PATH holds only relative entries and the current folder has an executable ffprobe, yet both
  // run functions must still report the program missing.
  in_folder(cwd.path().string(), [] {
    auto video = run_ffprobe_probe("clip.mp4");
    ASSERT_FALSE(video);
    EXPECT_EQ(video.error(), "ffprobe failed to start: program not found");
    auto audio = run_ffprobe_audio_tracks("clip.mp4");
    ASSERT_FALSE(audio);
    EXPECT_EQ(audio.error(), "ffprobe failed to start: program not found");
  });
  ::setenv("PATH", saved_path.c_str(), 1);
}

TEST(FfprobeRun, ExitStatusOutputsAndReport) {
  struct Case {
    const char* name;
    std::string body;
    std::string outcome;  // the error text, or the JSON of the result
  };
  // On a non-zero exit or a signal, standard error becomes the error text. It is kept whole with
  // its line end, and it is used even when empty. Invalid bytes in it come back replaced. On exit
  // 0, standard error is ignored and standard output goes through the report reader, so its parse
  // and usability errors surface unchanged.
  const Case cases[] = {
      {"error output with its line end", "printf 'boom\\n' >&2; exit 1", "boom\n"},
      {"nothing on standard error", "printf '{}'; exit 3", ""},
      {"invalid UTF-8", "printf 'bad\\377end' >&2; exit 2",
       "bad\xEF\xBF\xBD"
       "end"},
      {"killed by a signal", "printf 'dying' >&2; kill -9 $$", "dying"},
      {"empty output", "exit 0", "EOF while parsing a value at line 1 column 0"},
      {"two JSON values", "printf '{}{}'", "trailing characters at line 1 column 3"},
      {"an empty array", "printf '[]'", "ffprobe returned no usable metadata"},
      {"warnings with success", "printf 'warning\\n' >&2; " + std::string(kReportBody),
       R"({"duration":2.5,"width":640,"height":480,"bitrate":1000})"},
  };
  FakeFfprobe fake("exit 0");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.set_body(c.body);
    auto r = run_ffprobe_probe("/nowhere/clip.mp4");
    EXPECT_EQ(r ? serialize_probe_result(r.value()) : r.error(), c.outcome);
  }
  // Each case starts the fake exactly once.
  EXPECT_EQ(fake.runs(), static_cast<int>(std::size(cases)));
}

TEST(FfprobeRun, LargeOutputsOnBothStreamsDoNotStall) {
  // Nine million bytes are written, alternating between the two pipes. That is far more than a
  // pipe buffer holds, so the run completes only if both streams are drained while the child is
  // still running.
  FakeFfprobe fake(
      "head -c 3000000 /dev/zero | tr '\\0' e >&2; head -c 3000000 /dev/zero | tr '\\0' o; "
      "head -c 3000000 /dev/zero | tr '\\0' e >&2; exit 1");
  auto r = run_ffprobe_probe("/nowhere/clip.mp4");
  ASSERT_FALSE(r);
  // Only the six million bytes from standard error form the error; standard output is dropped on
  // failure.
  EXPECT_EQ(r.error().size(), 6000000u);
}

TEST(FfprobeRun, CommandLines) {
  FakeFfprobe fake("");
  const std::string log = fake.folder() + "/args";
  // Each argument is logged on its own line, so a path containing a space shows up as one
  // argument, not two.
  fake.set_body("for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log + "'; done; printf '{\"streams\":[]}'");
  // An empty streams array is "no usable metadata" for the video probe, but a valid empty track
  // list for the audio one.
  ASSERT_FALSE(run_ffprobe_probe("/clips/a b.mp4"));  // no usable metadata
  ASSERT_TRUE(run_ffprobe_audio_tracks("-h.mp4"));
  std::ifstream in(log);
  std::vector<std::string> args;
  for (std::string line; std::getline(in, line);) args.push_back(line);
  const std::vector<std::string> expected = {
      "-v",  "error",         "-select_streams",
      "v",   "-show_entries", "stream=width,height,duration:stream_disposition=attached_pic:format=duration,bit_rate",
      "-of", "json",          "/clips/a b.mp4",
      "-v",  "error",         "-select_streams",
      "a",   "-show_entries", "stream=index:stream_tags=name,title",
      "-of", "json",          "./-h.mp4"};
  EXPECT_EQ(args, expected);
}

TEST(FfprobeRun, SpecialFilesAndNulBytesNeverReachFfprobe) {
  FakeFfprobe fake(kReportBody);
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.file("fifo.mp4").c_str(), 0600), 0);
  fs::create_directory(dir.file("folder.mp4"));
  EXPECT_EQ(run_ffprobe_probe(dir.file("fifo.mp4")).error(), "not a regular file");
  EXPECT_EQ(run_ffprobe_audio_tracks(dir.file("fifo.mp4")).error(), "not a regular file");
  EXPECT_FALSE(run_ffprobe_probe(dir.file("folder.mp4")));
  EXPECT_EQ(run_ffprobe_probe(std::string("/x/a\0b.mp4", 10)).error(),
            "ffprobe failed to start: nul byte found in provided data");
  // A count of 0 shows that none of the refused paths reached the fake, the folder included.
  EXPECT_EQ(fake.runs(), 0);
}

TEST(FfprobeRun, ChildGetsOnlyItsThreeStandardStreams) {
  TempDir dir;
  const std::string marker = dir.file("inherited-marker");
  write_text(marker, "");
  const int fd = ::open(marker.c_str(), O_RDONLY);  // without O_CLOEXEC on purpose
  ASSERT_GE(fd, 0);
  // The child prints where each of its descriptors points, so an inherited copy of fd would show
  // the marker's path. Its standard input must read from /dev/null.
  FakeFfprobe fake("for f in /proc/$$/fd/*; do readlink \"$f\"; done >&2; ls -l /proc/$$/fd/0 >&2; exit 1");
  auto r = run_ffprobe_probe("/nowhere/clip.mp4");
  ::close(fd);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().find("inherited-marker"), std::string::npos) << r.error();
  EXPECT_NE(r.error().find("/dev/null"), std::string::npos) << r.error();
}

TEST(FfprobeRun, ProgramThatCannotStartReportsTheSystemError) {
  TempDir dir;
  const std::string program = dir.file("not-a-program");
  // The content is neither an ELF image nor a "#!" script, so exec fails with ENOEXEC and
  // run_process returns that system error text.
  write_text(program, "\x01\x02 neither ELF nor a script");
  ::chmod(program.c_str(), 0755);
  auto r = run_process(program, {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), os_error_text(ENOEXEC));
}

// The program ended from outside (a logout, `kill`, a crash) while ffprobe
// works on a long file: ffprobe must not run on without it.
TEST(FfprobeRun, HelperEndsWhenTheProgramIsKilled) {
  TempDir dir;
  const std::string pid_file = dir.file("helper-pid");
  // Orphans are handed to this test process, which can then wait for them.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  // The forked child plays the program: it starts a shell through run_process. The shell writes
  // its pid to a ".part" file and renames it, so the reader never sees a half-written number. It
  // then execs sleep, which keeps that same pid.
  const pid_t program = ::fork();
  ASSERT_GE(program, 0);
  if (program == 0) {
    (void)run_process("/bin/sh", {"-c", "echo $$ > '" + pid_file + ".part' && mv '" + pid_file + ".part' '" + pid_file +
                                            "' && exec sleep 30"});
    ::_exit(0);
  }
  pid_t helper = 0;
  // Polls for up to about 5 seconds, in 500 tries of 10 ms.
  for (int i = 0; i < 500 && helper == 0; ++i) {
    std::ifstream in(pid_file);
    if (!(in >> helper)) helper = 0;
    if (helper == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(program, SIGKILL);
  ::waitpid(program, nullptr, 0);
  ASSERT_GT(helper, 0) << "the helper did not start";

  // The program was killed with SIGKILL, which cannot be caught, so the helper can only end
  // through something arranged before the kill.
  bool ended = false;
  for (int i = 0; i < 500 && !ended; ++i) {
    // waitpid works on the helper only because the subreaper made it this process's child once the
    // program died. WNOHANG keeps each poll from blocking.
    ended = ::waitpid(helper, nullptr, WNOHANG) == helper;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A helper still alive is killed and reaped so that the sleep does not outlive the test.
  if (!ended) {
    ::kill(helper, SIGKILL);
    ::waitpid(helper, nullptr, 0);
  }
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  EXPECT_TRUE(ended) << "the helper outlived the program that started it";
}

// Whether a process is gone: reaped, or dead and waiting for its reaper.
bool process_ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  // The state letter comes one space after the closing parenthesis of the name. rfind looks for
  // the last ')' because a name may itself contain one. For "42 (sleep) Z ..." the letter at
  // after_name + 2 is 'Z'. A missing stat file means the process has already been reaped.
  const auto after_name = line.rfind(')');
  return after_name != std::string::npos && line.size() > after_name + 2 && line[after_name + 2] == 'Z';
}

TEST(FfprobeRun, RunStillGoingAtTheTimeLimitIsEndedWithWhatItStarted) {
  TempDir dir;
  const std::string pid_file = dir.file("helper-pid");
  // The body starts a background sleep, records its pid and waits for it, so the fake itself never
  // ends before the limit.
  FakeFfprobe fake("sleep 30 & echo $! > '" + pid_file + "'; wait");
  const auto started = std::chrono::steady_clock::now();
  auto r = run_ffprobe_json({"clip.mp4"}, std::chrono::milliseconds(300));
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(r);
  // The limit appears in seconds in the message: 300 ms reads as 0.3 s.
  EXPECT_EQ(r.error(), "ffprobe did not finish within 0.3 s");
  // Finishing well under 10 s shows the run did not wait for the 30 s sleep.
  EXPECT_LT(took, std::chrono::seconds(10));
  pid_t helper = 0;
  std::ifstream(pid_file) >> helper;
  ASSERT_GT(helper, 0);
  bool ended = false;
  // The sleep is not this process's child, so it is watched through /proc instead of waitpid, and
  // a zombie counts as ended.
  for (int i = 0; i < 300 && !ended; ++i) {
    ended = process_ended(helper);
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!ended) ::kill(helper, SIGKILL);
  EXPECT_TRUE(ended) << "what ffprobe started outlived the time limit";

  // A run within the limit is untouched by it.
  fake.set_body("echo '{}'");
  auto quick = run_ffprobe_json({"clip.mp4"}, std::chrono::milliseconds(300));
  EXPECT_TRUE(quick) << quick.error();
}

// An "ffconcat" list named like a clip, naming a pipe beside it: ffprobe opens
// the pipe itself and would wait for a writer for ever.
TEST(RealFfprobe, AListNamingAPipeIsEndedAtTheTimeLimit) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.file("pipe.ts").c_str(), 0600), 0);
  write_text(dir.file("list.mp4"), "ffconcat version 1.0\nfile pipe.ts\n");
  auto r = run_ffprobe_json({"-v", "error", "-show_entries", "format=duration", "-of", "json", dir.file("list.mp4")},
                            std::chrono::milliseconds(1500));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "ffprobe did not finish within 1.5 s");
}

TEST(RealFfprobe, NamesThatLookLikeOptionsOrProtocols) {
  TempDir dir;
  // Every name is a copy of the same clip, so each probe must find its 160 by 120 frame.
  for (const char* name : {"-h.mp4", "http:x.mp4", "file:y.mp4"}) fs::copy_file(fixture("clip.mp4"), dir.file(name));
  MediaProbeCache cache;
  for (const char* name : {"-h.mp4", "http:x.mp4", "file:y.mp4"}) {
    SCOPED_TRACE(name);
    auto absolute = probe_media_ffprobe(cache, dir.file(name));
    ASSERT_TRUE(absolute) << absolute.error();
    EXPECT_NE(absolute.value().find("\"width\":160,\"height\":120"), std::string::npos);
    // Probing the bare name from inside the folder must give the same text as probing the absolute
    // path.
    in_folder(dir.path().string(), [&] {
      auto relative = probe_media_ffprobe(cache, name);
      ASSERT_TRUE(relative) << relative.error();
      EXPECT_EQ(relative.value(), absolute.value());
    });
  }
}

TEST(RealFfprobe, ProbeAndAudioTrackNames) {
  MediaProbeCache cache;
  auto mkv = probe_media_ffprobe(cache, fixture("clip.mkv"));
  ASSERT_TRUE(mkv) << mkv.error();
  // The bitrate follows the encoder's output size, which varies with its threads.
  EXPECT_EQ(mkv.value().rfind(R"({"duration":2.023,"width":160,"height":120,"bitrate":)", 0), 0u) << mkv.value();
  AudioNameCache names;
  auto tracks = audio_track_names(names, fixture("tracks.mkv"));
  ASSERT_TRUE(tracks) << tracks.error();
  EXPECT_EQ(tracks.value(), R"([{"index":1,"name":"English"},{"index":2,"name":"Commentary"}])");
  auto silent = audio_track_names(names, fixture("live.webm"));
  ASSERT_TRUE(silent) << silent.error();
  EXPECT_EQ(silent.value(), "[]");
  auto missing = probe_media_ffprobe(cache, "/nowhere/missing.mp4");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("No such file or directory"), std::string::npos);
}

}  // namespace
}  // namespace vm::probe
