#include "plugins/player/heap_trim.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using vm::player::heap_trim_pending;
using vm::player::trim_heap_soon;

void run_main_loop_until_trimmed() {
  const auto until = std::chrono::steady_clock::now() + 5s;
  while (heap_trim_pending() && std::chrono::steady_clock::now() < until) g_main_context_iteration(nullptr, TRUE);
}

// Many clips ending close together share one check, and a clip ending after
// it ran gets a check of its own.
TEST(HeapTrim, AsksBeforeItRunsShareOneTrimAndLaterAsksGetTheirOwn) {
  for (int round = 0; round < 2; ++round) {
    trim_heap_soon(1ms);
    trim_heap_soon(1ms);
    EXPECT_TRUE(heap_trim_pending());
    run_main_loop_until_trimmed();
    EXPECT_FALSE(heap_trim_pending()) << "round " << round;
    EXPECT_FALSE(g_main_context_pending(nullptr)) << "a second trim was queued in round " << round;
  }
}

}  // namespace
