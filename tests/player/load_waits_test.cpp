// The answers of waiting loads, whatever order libmpv's outcomes and the
// page's calls meet in.
#include "plugins/player/load_waits.h"

#include <gtest/gtest.h>

#include <optional>

namespace vm::player {
namespace {

// ok stays empty until the callback runs, which tells "not answered yet" apart from a rejection.
struct Seen {
  std::optional<bool> ok;
  std::string json;
};

// Shared because LoadWaits keeps the responder until an outcome for its entry arrives.
std::shared_ptr<Responder> reply_into(Seen& seen) {
  return std::make_shared<Responder>([&seen](bool ok, std::string json) {
    seen.ok = ok;
    seen.json = std::move(json);
  });
}

TEST(LoadWaits, AnswersWhenTheOutcomeComesBeforeOrAfterTheCall) {
  LoadWaits waits;
  Seen early, late;
  // An empty text is success; non-empty text rejects, and that text comes back as a JSON string.
  waits.ended(1, "");
  waits.wait(1, reply_into(early));
  EXPECT_EQ(early.ok, true);

  waits.wait(2, reply_into(late));
  EXPECT_FALSE(late.ok.has_value());
  waits.ended(2, "loading failed");
  EXPECT_EQ(late.ok, false);
  EXPECT_EQ(late.json, "\"loading failed\"");
}

TEST(LoadWaits, AnEntryReplacedBeforeItStartedIsNoFailure) {
  LoadWaits waits;
  Seen replaced, current, stale;
  waits.wait(3, reply_into(replaced));
  // A wait on a later entry while 3 is still waiting; 3 is then answered as a success.
  waits.wait(4, reply_into(current));
  waits.ended(4, "");
  EXPECT_EQ(replaced.ok, true);
  EXPECT_EQ(current.ok, true);
  // A call that asks after a later entry already ended.
  waits.wait(2, reply_into(stale));
  EXPECT_EQ(stale.ok, true);
}

TEST(LoadWaits, OnlyTheFirstOutcomeOfAnEntryCountsAndStopReleasesWaits) {
  LoadWaits waits;
  Seen first, waiting;
  waits.ended(5, "");
  // Ignored, because entry 5 already has an outcome.
  waits.ended(5, "end of file reached later");
  waits.wait(5, reply_into(first));
  EXPECT_EQ(first.ok, true);
  waits.wait(6, reply_into(waiting));
  // A pending wait is answered as a success.
  waits.release_all();
  EXPECT_EQ(waiting.ok, true);
}

}  // namespace
}  // namespace vm::player
