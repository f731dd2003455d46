// The folder watch on a real folder with the real main loop.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "fake_host.h"
#include "plugins/fs/fs_plugin.h"

namespace vm::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

class FolderWatchTest : public ::testing::Test {
 protected:
  FakeHost fake;
  plugins::fs::FsPlugin plugin{fake.host()};
  shell::CallContext context = main_context({}, &all_paths());
  TempFolder dir;

  std::uint32_t watch(int delay_ms) {
    const Answer answer =
        call(plugin, "watch", {{"paths", {dir.path()}}, {"recursive", false}, {"delayMs", delay_ms}}, context);
    EXPECT_TRUE(answer.ok) << answer.error();
    return answer.ok ? answer.value.get<std::uint32_t>() : 0;
  }
};

bool has(const json& events, const std::string& kind, const json& paths) {
  for (const json& event : events) {
    if (event["kind"] == kind && event["paths"] == paths) return true;
  }
  return false;
}

TEST_F(FolderWatchTest, ReportsChangesInOneDebouncedBatchAndStopsWhenClosed) {
  write_file(dir / "modified.mp4", "old");
  write_file(dir / "removed.mp4", "x");
  write_file(dir / "old.mp4", "x");
  const std::uint32_t rid = watch(500);
  pump_for(100ms);  // let the monitor settle

  write_file(dir / "created.mp4", "new");
  write_file(dir / "modified.mp4", "changed");
  std::remove((dir / "removed.mp4").c_str());
  std::rename((dir / "old.mp4").c_str(), (dir / "new.mp4").c_str());

  pump_for(300ms);
  EXPECT_EQ(fake.events.count(), 0u) << "nothing is sent before the delay has passed";
  ASSERT_TRUE(pump_until([&] { return fake.events.count() > 0; }, 5s));
  pump_for(1200ms);
  const auto batches = fake.events.take();
  ASSERT_EQ(batches.size(), 1u) << "one batch for changes made together";
  EXPECT_EQ(batches[0].window, "main");
  EXPECT_EQ(batches[0].event, "fs-watch");
  EXPECT_EQ(batches[0].payload["rid"], rid);
  const json& events = batches[0].payload["events"];
  EXPECT_TRUE(has(events, "create", {dir / "created.mp4"})) << events.dump(1);
  EXPECT_TRUE(has(events, "modify", {dir / "modified.mp4"})) << events.dump(1);
  EXPECT_TRUE(has(events, "remove", {dir / "removed.mp4"})) << events.dump(1);
  EXPECT_TRUE(has(events, "rename", {dir / "old.mp4", dir / "new.mp4"})) << events.dump(1);

  ASSERT_TRUE(fake.resources.close(context.page, rid));
  write_file(dir / "after.mp4", "x");
  pump_for(1200ms);
  EXPECT_EQ(fake.events.count(), 0u) << "a closed watch sends nothing";
}

TEST_F(FolderWatchTest, ChangesJustBeforeTheCloseAreDroppedWithTheWatch) {
  watch(300);
  pump_for(50ms);
  write_file(dir / "a.mp4", "x");
  pump_for(50ms);
  fake.resources.drop_page(context.page);  // the page went away
  pump_for(800ms);
  EXPECT_EQ(fake.events.count(), 0u);
}

TEST_F(FolderWatchTest, RefusesWhatItCannotWatch) {
  Answer answer = call(plugin, "watch", {{"paths", {dir / "missing"}}, {"delayMs", 500}}, context);
  EXPECT_FALSE(answer.ok);
  EXPECT_NE(answer.error().find("(os error 2)"), std::string::npos) << answer.error();
  EXPECT_EQ(fake.resources.size(), 0u) << "a failed watch leaves no resource";
  EXPECT_FALSE(call(plugin, "watch", {{"paths", {dir.path()}}, {"delayMs", 500}, {"recursive", true}}, context).ok);
  EXPECT_FALSE(call(plugin, "watch", {{"paths", json::array()}, {"delayMs", 500}}, context).ok);
  EXPECT_FALSE(call(plugin, "watch", {{"paths", {dir.path()}}, {"delayMs", -1}}, context).ok);
}

}  // namespace
}  // namespace vm::test
