#include "plugins/player/load_waits.h"

#include <utility>

#include "core/answer.h"

namespace vm::player {

namespace {

constexpr std::size_t kRememberedOutcomes = 16;

// A load's outcome: no error text is a success.
Result<void> outcome(const std::string& error) {
  if (error.empty()) return {};
  return fail(error);
}

}  // namespace

// Entry ids only grow, and every load replaces the one before it: once a
// later entry has an outcome, an earlier one that never reported was
// replaced before it started, which is no failure.
void LoadWaits::ended(std::int64_t entry, std::string error) {
  if (entry > latest_ended_) latest_ended_ = entry;
  for (auto earlier = waiting_.begin(); earlier != waiting_.end() && earlier->first < entry;) {
    earlier->second->resolve_json("null");
    earlier = waiting_.erase(earlier);
  }
  if (auto found = waiting_.find(entry); found != waiting_.end()) {
    answer(*found->second, outcome(error));
    waiting_.erase(found);
    return;
  }
  ended_.emplace(entry, std::move(error));  // the first outcome of an entry counts
  while (ended_.size() > kRememberedOutcomes) ended_.erase(ended_.begin());
}

void LoadWaits::wait(std::int64_t entry, std::shared_ptr<Responder> reply) {
  if (entry == 0) return reply->resolve_json("null");  // libmpv gave no entry to wait for
  if (auto found = ended_.find(entry); found != ended_.end()) return answer(*reply, outcome(found->second));
  if (entry < latest_ended_) return reply->resolve_json("null");
  waiting_.emplace(entry, std::move(reply));
}

void LoadWaits::release_all() {
  for (auto& [entry, reply] : waiting_) reply->resolve_json("null");
  waiting_.clear();
}

}  // namespace vm::player
