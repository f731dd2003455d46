// When the window is quiet enough for a heap trim.
#include <gtest/gtest.h>

#include <variant>

#include "shell/memory/quiet_trim_policy.h"

namespace {

using vm::shell::QuietTrimPolicy;
using namespace std::chrono_literals;
using Us = QuietTrimPolicy::Duration;

// Paints `frames` frames 16 ms apart from `from`; answers how many asked for a check.
int paint(QuietTrimPolicy& policy, Us from, int frames) {
  int asks = 0;
  for (int i = 0; i < frames; ++i) asks += policy.painted(from + i * Us(16ms)) ? 1 : 0;
  return asks;
}

TEST(QuietTrimPolicy, AFewFramesAskForNoTrim) {
  QuietTrimPolicy policy;
  EXPECT_EQ(paint(policy, Us(0), QuietTrimPolicy::kFramesBetweenTrims - 1), 0);
}

TEST(QuietTrimPolicy, TrimsOnceTheFramesStopForTheQuietTime) {
  QuietTrimPolicy policy;
  const int frames = 200;
  EXPECT_EQ(paint(policy, Us(0), frames), 1);  // one check, however many frames follow
  const Us last = (frames - 1) * Us(16ms);

  // Checked while frames still come: wait until the quiet time after the last one.
  const auto early = policy.check(last + 1s);
  ASSERT_TRUE(std::holds_alternative<QuietTrimPolicy::WaitFor>(early));
  EXPECT_EQ(std::get<QuietTrimPolicy::WaitFor>(early).delay, QuietTrimPolicy::kQuietFor - 1s);

  EXPECT_TRUE(std::holds_alternative<QuietTrimPolicy::Trim>(policy.check(last + QuietTrimPolicy::kQuietFor)));
}

TEST(QuietTrimPolicy, CountsFramesAfreshAfterATrim) {
  QuietTrimPolicy policy;
  EXPECT_EQ(paint(policy, Us(0), QuietTrimPolicy::kFramesBetweenTrims), 1);
  ASSERT_TRUE(std::holds_alternative<QuietTrimPolicy::Trim>(policy.check(Us(10s))));
  // A hover's few frames after the trim ask for none; a burst does.
  EXPECT_EQ(paint(policy, Us(20s), 5), 0);
  EXPECT_EQ(paint(policy, Us(30s), QuietTrimPolicy::kFramesBetweenTrims), 1);
}

}  // namespace
