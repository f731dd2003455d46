/*
 * Checks that a Responder gives its callback exactly one answer: the first call wins, one dropped
 * unanswered rejects, and eight racing threads still yield one call. Reject's text arrives as a
 * JSON string, with the byte 0xFF turned into U+EFFF.
 */
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/responder.h"

namespace {

struct Seen {
  // Atomic because the callback may run on any of the racing threads.
  std::atomic<int> count{0};
  bool ok = false;
  std::string json;
};

vm::Responder make(Seen& seen) {
  return vm::Responder([&seen](bool ok, std::string json) {
    seen.ok = ok;
    seen.json = std::move(json);
    seen.count++;
  });
}

TEST(Responder, AnswersOnceWhateverIsCalled) {
  Seen seen;
  {
    vm::Responder r = make(seen);
    r.resolve_json("1");
    r.reject("late");
    EXPECT_TRUE(r.answered());
  }
  EXPECT_EQ(seen.count, 1);
  EXPECT_TRUE(seen.ok);
  EXPECT_EQ(seen.json, "1");
}

TEST(Responder, RejectSendsAJsonStringWithHostileText) {
  Seen seen;
  make(seen).reject("quote \" </script> \u2028 and \xff");
  EXPECT_FALSE(seen.ok);
  EXPECT_EQ(seen.json, "\"quote \\\" </script> \u2028 and \xEE\xBF\xBF\"");
}

TEST(Responder, DroppedWithoutAnswerRejects) {
  Seen seen;
  { vm::Responder r = make(seen); }
  EXPECT_EQ(seen.count, 1);
  EXPECT_FALSE(seen.ok);
}

TEST(Responder, RacingAnswersFromManyThreadsGiveOne) {
  Seen seen;
  vm::Responder r = make(seen);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([&r] { r.resolve_json("null"); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(seen.count, 1);
}

}  // namespace
