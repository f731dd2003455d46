// Resources belong to the page that opened them and go with it.
#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "shell/host/host_services.h"

namespace {

using namespace vm::shell;

// Counts its own destruction in an int owned by the test. Because the table holds the only
// reference, closed rises exactly when the table drops a resource.
struct Probe final : Resource {
  explicit Probe(int& closed) : closed_(closed) {}
  ~Probe() override { ++closed_; }
  int& closed_;
};

// Ids are checked against their page, so another page's id neither gets nor closes anything. close
// destroys one resource, and release_page destroys what is left of page 1 (b) while leaving page
// 2's c, so closed goes from 1 to 2.
TEST(PageResources, ResourcesArePerPageAndReleasedWithIt) {
  PageResources table;
  int closed = 0;
  const auto a = table.add(1, std::make_shared<Probe>(closed));
  const auto b = table.add(1, std::make_shared<Probe>(closed));
  const auto c = table.add(2, std::make_shared<Probe>(closed));
  EXPECT_NE(a, b);
  EXPECT_NE(table.get(1, a), nullptr);
  EXPECT_EQ(table.get(2, a), nullptr);  // another page's id
  EXPECT_FALSE(table.close(2, a));
  EXPECT_TRUE(table.close(1, a));
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(table.close(1, a));  // closed twice
  table.release_page(1);
  EXPECT_EQ(closed, 2);
  EXPECT_EQ(table.get(1, b), nullptr);
  EXPECT_NE(table.get(2, c), nullptr);
  table.release_page(7);  // unknown page: nothing happens
}

}  // namespace

namespace {

using namespace vm::shell;

// Runs the default main context until `done` or a second has passed.
void pump_until(const bool& done) {
  // The deadline is one second ahead in monotonic microseconds. Each iteration runs pending work
  // without blocking, so the loop spins until done or the deadline.
  const gint64 deadline = g_get_monotonic_time() + G_USEC_PER_SEC;
  while (!done && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
}

TEST(EventRouter, DeliversEventsOnTheMainThreadAsJsonData) {
  // Taking ownership of the default context lets this thread iterate it. It is released again
  // before the assertions.
  ASSERT_TRUE(g_main_context_acquire(nullptr));
  EventRouter router;
  std::vector<std::string> seen;
  bool done = false;
  const std::thread::id main_thread = std::this_thread::get_id();
  // The callback checks that it runs on the test thread even though emit is called from another
  // thread. done turns true after the second event.
  router.set_target([&](const std::string& window, const std::string& event, const std::string& json) {
    EXPECT_EQ(std::this_thread::get_id(), main_thread);
    seen.push_back(window + "|" + event + "|" + json);
    done = seen.size() == 2;
  });
  // The thread is joined before pumping, so both events wait in the queue until pump_until
  // delivers them.
  std::thread([&router] {
    router.emit("main", "fs-watch", {{"paths", {"/a\"b</script>\u2028"}}});
    router.emit("main", "bad", std::string("\xff name"));
  }).join();
  pump_until(done);
  g_main_context_release(nullptr);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], "main|fs-watch|{\"paths\":[\"/a\\\"b</script>\u2028\"]}");
  EXPECT_EQ(seen[1], "main|bad|\"\xee\xbf\xbf name\"") << "a byte that is not UTF-8 arrives as its escape";
}

TEST(EventRouter, EventsBeforeTheWebViewExistsAreDropped) {
  EventRouter router;
  // No target is set, so this event must be dropped without a crash. The loop then drains whatever
  // emit queued.
  router.emit("main", "early", nullptr);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  SUCCEED();
}

}  // namespace
