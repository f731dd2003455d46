// probe_media_ffprobe through the dispatcher and the real task runtime, with
// a fake ffprobe that stalls until the test lets it go: a call waiting for a
// permit of the throttle holds no pool thread, so cache hits and the other
// commands are answered at once however many misses wait; and the runtime's
// shutdown ends hanging ffprobe runs instead of waiting for them.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "../probe/fake_ffprobe.h"
#include "call_recorder.h"
#include "commands/dispatcher.h"

namespace vm {
namespace {

using nlohmann::json;
using testing::CallRecorder;

class NoClipboard : public ClipboardWriter {
 public:
  Result<void> set_files(const std::vector<std::string>&) override { return {}; }
};

class FfprobeCalls : public ::testing::Test {
 protected:
  FfprobeCalls() {
    probe::testing::write_text(clip, "not really a clip");
    probe::testing::write_text(cached, "not really a clip either");
    // Each run notes itself, then waits for the gate before it reports.
    fake.set_body("touch '" + dir.file("started-") + "'$$; while [ ! -e '" + gate + "' ]; do sleep 0.05; done; " +
                  probe::testing::kReportBody);
  }

  ~FfprobeCalls() override { open_gate(); }

  void open_gate() const { probe::testing::write_text(gate, ""); }
  int started() const {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      if (entry.path().filename().string().starts_with("started-")) ++n;
    }
    return n;
  }

  // Waits until `n` runs have noted themselves.
  bool wait_started(int n) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (started() < n) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  Call make(const std::string& name, json args, std::size_t slot) { return recorder.make(name, std::move(args), slot); }

  probe::testing::TempDir dir;
  std::string clip = dir.file("clip.mp4");
  std::string cached = dir.file("cached.mp4");
  std::string gate = dir.file("gate");
  probe::testing::FakeFfprobe fake{"exit 1"};
  CallRecorder recorder;
  PermitQueue permits{2};  // outlives the runtime's work
  TaskRuntime runtime{64};
  probe::AudioNameCache audio_names;
  probe::MediaProbeCache media_probe;
  NoClipboard clipboard;
  CommandServices services{runtime, audio_names, media_probe, clipboard, permits};
};

TEST_F(FfprobeCalls, AHitAndStatDirAreAnsweredWhileAThousandMissesWait) {
  const probe::ProbeResult known{1.5, 320, 240, 800};
  media_probe.insert(cached, probe::file_stamp(cached).value(), known);

  constexpr std::size_t kMisses = 1000;
  for (std::size_t i = 0; i < kMisses; ++i) {
    Call call = make("probe_media_ffprobe", {{"path", clip}}, i);
    ASSERT_TRUE(invoke_handler(call, services));
  }
  Call hit = make("probe_media_ffprobe", {{"path", cached}}, kMisses);
  Call listing = make("stat_dir", {{"path", dir.path().string()}}, kMisses + 1);
  ASSERT_TRUE(invoke_handler(hit, services));
  ASSERT_TRUE(invoke_handler(listing, services));

  // Every miss is still waiting: only the hit and the listing can answer.
  ASSERT_TRUE(recorder.wait_for(2, std::chrono::seconds(10))) << "answered: " << recorder.total();
  EXPECT_EQ(recorder.total(), 2);
  EXPECT_EQ(recorder.answer(kMisses).json, probe::serialize_probe_result(known));
  EXPECT_TRUE(recorder.answer(kMisses + 1).ok) << recorder.answer(kMisses + 1).json;

  // The program closes once the two probes run: the waiting calls are
  // cancelled, the two running probes are ended, and every call has had
  // exactly one answer.
  ASSERT_TRUE(wait_started(2));
  runtime.shutdown();
  ASSERT_TRUE(recorder.wait_for(kMisses + 2));
  const std::vector<testing::Answer> answers = recorder.answers();
  for (std::size_t i = 0; i < kMisses; ++i) ASSERT_EQ(answers[i].count, 1) << i;
  EXPECT_EQ(fake.runs(), 2);
  EXPECT_EQ(permits.available(), 2u);
  EXPECT_EQ(permits.waiting(), 0u);
}

TEST_F(FfprobeCalls, AtMostThePermitsRunAtOnceAndEveryOutcomeGivesItsPermitBack) {
  const std::string running = dir.file("running");
  const std::string counts = dir.file("counts");
  std::filesystem::create_directory(running);
  // Each run counts the runs alive when it starts; a run for "bad.mp4" fails.
  fake.set_body("touch '" + running + "/'$$; ls '" + running + "' | wc -l >> '" + counts + "'; sleep 0.3; rm '" +
                running + "/'$$; case \"$*\" in *bad.mp4*) echo broken >&2; exit 1;; esac; " +
                probe::testing::kReportBody);
  const std::string bad = dir.file("bad.mp4");
  probe::testing::write_text(bad, "x");
  constexpr std::size_t kCalls = 6;
  for (std::size_t i = 0; i < kCalls; ++i) {
    Call call = make("probe_media_ffprobe", {{"path", i % 2 == 0 ? bad : clip}}, i);
    ASSERT_TRUE(invoke_handler(call, services));
  }
  ASSERT_TRUE(recorder.wait_for(kCalls));
  for (std::size_t i = 0; i < kCalls; ++i) EXPECT_EQ(recorder.answer(i).ok, i % 2 != 0) << recorder.answer(i).json;
  std::ifstream in(counts);
  std::uint64_t most = 0;
  for (std::uint64_t n = 0; in >> n;) most = std::max(most, n);
  EXPECT_EQ(most, 2u);
  EXPECT_EQ(permits.available(), 2u);
  EXPECT_EQ(permits.waiting(), 0u);
}

TEST_F(FfprobeCalls, AudioTrackNamesTakeNoPermit) {
  for (std::size_t i = 0; i < 3; ++i) {  // two take the permits, one waits
    Call call = make("probe_media_ffprobe", {{"path", clip}}, i);
    ASSERT_TRUE(invoke_handler(call, services));
  }
  ASSERT_TRUE(wait_started(2));
  // The audio query's own ffprobe run passes the gate: it answers at once.
  probe::testing::FakeFfprobe audio(R"(printf '{"streams":[{"index":1}]}')");
  Call names = make("audio_track_names", {{"filePath", clip}}, 3);
  ASSERT_TRUE(invoke_handler(names, services));
  ASSERT_TRUE(recorder.wait_for(1, std::chrono::seconds(10)));
  EXPECT_EQ(recorder.answer(3).json, R"([{"index":1,"name":null}])");
  EXPECT_EQ(permits.available(), 0u);
  open_gate();
  ASSERT_TRUE(recorder.wait_for(4));
}

// The program closes while probes hang (a stalled network mount): the
// runtime's shutdown cancels the waiting calls, ends the running ffprobe
// processes with everything they started, and returns at once; every call has
// had its one answer.
TEST_F(FfprobeCalls, ShutdownEndsHangingProbesAndTheirChildren) {
  const std::string pids = dir.file("pids");
  fake.set_body("echo $$ >> '" + pids + "'; sleep 1000 & echo $! >> '" + pids + "'; while [ ! -e '" + gate +
                "' ]; do sleep 0.05; done");
  constexpr std::size_t kCalls = 10;
  for (std::size_t i = 0; i < kCalls; ++i) {
    Call call = make("probe_media_ffprobe", {{"path", clip}}, i);
    ASSERT_TRUE(invoke_handler(call, services));
  }
  const auto recorded = [&] {
    std::vector<pid_t> found;
    std::ifstream in(pids);
    for (pid_t pid = 0; in >> pid;) found.push_back(pid);
    return found;
  };
  while (recorded().size() < 4) std::this_thread::sleep_for(std::chrono::milliseconds(5));

  auto closing = std::async(std::launch::async, [&] { runtime.shutdown(); });
  ASSERT_EQ(closing.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "shutdown waits for ffprobe";
  ASSERT_TRUE(recorder.wait_for(kCalls));
  for (std::size_t i = 0; i < kCalls; ++i) EXPECT_EQ(recorder.answer(i).count, 1) << i;
  EXPECT_EQ(fake.runs(), 2) << "nothing starts once the runtime shuts down";
  // The shells and their sleeping children are gone (reaped by whoever
  // inherited them a moment later).
  for (const pid_t pid : recorded()) {
    bool gone = false;
    for (int tries = 0; tries < 500 && !gone; ++tries) {
      gone = ::kill(pid, 0) != 0 && errno == ESRCH;
      if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone) << pid;
  }
}

}  // namespace
}  // namespace vm
