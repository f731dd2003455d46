// The folder watch on a real folder with the real main loop.
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "fake_host.h"
#include "plugins/fs/fs_plugin.h"
#include "small_drive.h"

namespace vm::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Members are built in declaration order, so the plug-in gets the host only after the fake host
// exists; the context admits every path through its global scope.
class FolderWatchTest : public ::testing::Test {
 protected:
  FakeHost fake;
  plugins::fs::FsPlugin plugin{fake.host()};
  shell::CallContext context = main_context({}, &all_paths());
  TempFolder dir;

  std::uint32_t watch(int delay_ms) { return watch_path(dir.path(), delay_ms); }

  // Watches one path non-recursively with the given debounce delay; on failure it records a
  // non-fatal failure and returns 0, which the fake table never hands out as an id.
  std::uint32_t watch_path(const std::string& path, int delay_ms) {
    const Answer answer =
        call(plugin, "watch", {{"paths", {path}}, {"recursive", false}, {"delayMs", delay_ms}}, context);
    EXPECT_TRUE(answer.ok) << answer.error();
    return answer.ok ? answer.value.get<std::uint32_t>() : 0;
  }
};

// Matches kind and the whole paths array exactly, so a rename must list the old path and then the
// new one.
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
  // A 500 ms delay: the four changes below must come back together as one batch, not one event
  // each.
  const std::uint32_t rid = watch(500);
  pump_for(100ms);  // let the monitor settle

  write_file(dir / "created.mp4", "new");
  write_file(dir / "modified.mp4", "changed");
  std::remove((dir / "removed.mp4").c_str());
  std::rename((dir / "old.mp4").c_str(), (dir / "new.mp4").c_str());

  // 300 ms is still inside the 500 ms delay, so nothing may have been sent yet.
  pump_for(300ms);
  EXPECT_EQ(fake.events.count(), 0u) << "nothing is sent before the delay has passed";
  ASSERT_TRUE(pump_until([&] { return fake.events.count() > 0; }, 5s));
  // Waits well past a second delay so that a late, separate batch would be counted by the size
  // check below.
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
  // A rename is one event carrying both names, not a remove plus a create.
  EXPECT_TRUE(has(events, "rename", {dir / "old.mp4", dir / "new.mp4"})) << events.dump(1);

  // Closing the resource in the table is what ends the watch; 1200 ms covers more than two delays,
  // so any event from the new file would have arrived.
  ASSERT_TRUE(fake.resources.close(context.page, rid));
  write_file(dir / "after.mp4", "x");
  pump_for(1200ms);
  EXPECT_EQ(fake.events.count(), 0u) << "a closed watch sends nothing";
}

// A folder and files whose names are not UTF-8: the watch takes the folder's
// text and reports each path as the text the page holds for it.
TEST_F(FolderWatchTest, NamesThatAreNotUtf8AreWatchedAndReportedAsTheirText) {
  // A folder whose name is raw bytes, created directly with mkdir so no text conversion touches
  // it.
  const std::string folder_bytes = dir / "d\xE9j\xE0";
  ASSERT_EQ(::mkdir(folder_bytes.c_str(), 0755), 0);
  const std::string folder_text = dir / "d\uEFE9j\uEFE0";
  watch_path(folder_text, 100);
  pump_for(100ms);

  write_file(folder_bytes + "/caf\xE9.mp4", "x");
  // The create and the rename may fall into one batch or two with a 100 ms delay, hence all
  // batches are merged below.
  std::rename((folder_bytes + "/caf\xE9.mp4").c_str(), (folder_bytes + "/caf\xE8.mp4").c_str());
  ASSERT_TRUE(pump_until([&] { return fake.events.count() > 0; }, 5s));
  pump_for(500ms);
  json events = json::array();
  for (const auto& batch : fake.events.take()) {
    for (const json& event : batch.payload["events"]) events.push_back(event);
  }
  // Reported paths use the same text form as the watched folder, both for the folder part and for
  // the file names.
  EXPECT_TRUE(has(events, "create", {folder_text + "/caf\uEFE9.mp4"})) << events.dump(1);
  EXPECT_TRUE(has(events, "rename", {folder_text + "/caf\uEFE9.mp4", folder_text + "/caf\uEFE8.mp4"}))
      << events.dump(1);
}

TEST_F(FolderWatchTest, ChangesJustBeforeTheCloseAreDroppedWithTheWatch) {
  // The write below lands 50 ms in and the page is dropped at about 100 ms, both before the 300 ms
  // delay would send the batch.
  watch(300);
  pump_for(50ms);
  write_file(dir / "a.mp4", "x");
  pump_for(50ms);
  fake.resources.drop_page(context.page);  // the page went away
  // 800 ms is well past the delay, so a batch that survived the drop would have arrived.
  pump_for(800ms);
  EXPECT_EQ(fake.events.count(), 0u);
}

TEST_F(FolderWatchTest, FollowsAFolderWhoseDriveIsTakenOutAndPluggedInAgain) {
  // The drive is mounted on a folder that stays when the drive is gone (an
  // fstab mount point). Watched: the drive's top folder, whose path then holds
  // the empty folder underneath; or a folder on the drive, whose path is then missing.
  for (const std::string inside : {"", "/clips"}) {
    SCOPED_TRACE("watching the drive's folder \"" + inside + "\"");
    const std::string drive = dir / ("drive" + std::to_string(inside.size()));
    const std::string watched = drive + inside;
    ASSERT_EQ(::mkdir(drive.c_str(), 0755), 0);
    SmallDrive mount(drive);
    // A skip here ends the whole test, including any pass not yet run.
    if (!mount.mount()) GTEST_SKIP() << "mounting needs privileges here (errno " << errno << ")";
    const auto plug_in = [&] {
      // The mkdir result is ignored, so this works whether or not the folder survived on the
      // drive.
      if (!inside.empty()) ::mkdir(watched.c_str(), 0755);
      write_file(watched + "/a.mp4", "x");
    };
    plug_in();
    // Watched with a trailing slash, while the events below are expected under the path without
    // it.
    const std::uint32_t rid = watch_path(watched + "/", 100);
    pump_for(100ms);

    mount.unmount();
    // Longer than the file monitor's own look for a folder that went missing.
    pump_for(5500ms);
    // The streamed message is built only when the check fails, so on success take() does not empty
    // the log here.
    EXPECT_EQ(fake.events.count(), 0u) << "the folder under the drive is not the watched one: "
                                       << fake.events.take().front().payload.dump();

    ASSERT_TRUE(mount.mount());
    plug_in();
    ASSERT_TRUE(pump_until([&] { return fake.events.count() > 0; }, 5s)) << "the drive's return is reported";
    // The drive coming back is reported as a create of the watched path itself.
    EXPECT_TRUE(has(fake.events.take()[0].payload["events"], "create", {watched}));

    write_file(watched + "/b.mp4", "x");
    ASSERT_TRUE(pump_until([&] { return fake.events.count() > 0; }, 5s)) << "changes on the drive are seen again";
    EXPECT_TRUE(has(fake.events.take()[0].payload["events"], "create", {watched + "/b.mp4"}));
    // Closing the watch keeps this pass's watch from reporting into the next one; the result is
    // not checked.
    fake.resources.close(context.page, rid);
  }
}

// Both orders run in one test: the link's watch closes first, then, in a new pair of watches, the
// folder's own.
TEST_F(FolderWatchTest, AFolderWatchedByTwoPathsStaysWatchedWhenEitherWatchCloses) {
  // Two tabs on one folder: its own path, and a link to it (or the other way round).
  ASSERT_EQ(::mkdir((dir / "clips").c_str(), 0755), 0);
  ASSERT_EQ(::symlink((dir / "clips").c_str(), (dir / "link").c_str()), 0);
  for (const bool close_link : {true, false}) {
    SCOPED_TRACE(close_link ? "the link's watch closes" : "the folder's own watch closes");
    // Both watches are on the same page, and each gets its own rid.
    const std::uint32_t own = watch_path(dir / "clips", 100);
    const std::uint32_t link = watch_path(dir / "link", 100);
    pump_for(100ms);
    ASSERT_TRUE(fake.resources.close(context.page, close_link ? link : own));
    const std::string kept = close_link ? dir / "clips" : dir / "link";
    const std::uint32_t kept_rid = close_link ? own : link;
    pump_for(100ms);

    // A different name in each pass, so the second pass makes a new file rather than touching the
    // one from the first.
    const std::string name = close_link ? "a.mp4" : "b.mp4";
    write_file(dir / "clips/" + name, "x");
    ASSERT_TRUE(pump_until([&] { return fake.events.count() > 0; }, 5s)) << "the change is still seen";
    const auto batches = fake.events.take();
    // One batch: the closed watch must add nothing of its own.
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].payload["rid"], kept_rid);
    // The change is reported under the path that the remaining watch was given, the link or the
    // real folder.
    EXPECT_TRUE(has(batches[0].payload["events"], "create", {kept + "/" + name})) << batches[0].payload.dump(1);
    // Closed so the next pass starts with no watch on the folder.
    ASSERT_TRUE(fake.resources.close(context.page, kept_rid));
  }
}

TEST_F(FolderWatchTest, RefusesWhatItCannotWatch) {
  // A missing path fails with the system's "no such file" code in the message, and no resource is
  // added for it.
  Answer answer = call(plugin, "watch", {{"paths", {dir / "missing"}}, {"delayMs", 500}}, context);
  EXPECT_FALSE(answer.ok);
  EXPECT_NE(answer.error().find("(os error 2)"), std::string::npos) << answer.error();
  EXPECT_EQ(fake.resources.size(), 0u) << "a failed watch leaves no resource";
  // Recursive watches, an empty path list and a negative delay are each refused.
  EXPECT_FALSE(call(plugin, "watch", {{"paths", {dir.path()}}, {"delayMs", 500}, {"recursive", true}}, context).ok);
  EXPECT_FALSE(call(plugin, "watch", {{"paths", json::array()}, {"delayMs", 500}}, context).ok);
  EXPECT_FALSE(call(plugin, "watch", {{"paths", {dir.path()}}, {"delayMs", -1}}, context).ok);
}

}  // namespace
}  // namespace vm::test
