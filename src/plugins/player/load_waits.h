// The answers of "loadfile" calls that wait until libmpv has loaded the file
// or given up on it. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "core/responder.h"

namespace vm::player {

class LoadWaits {
 public:
  // libmpv reported how loading `entry` ended (empty `error`: loaded).
  void ended(std::int64_t entry, std::string error);
  // The page waits for `entry`; answers at once when its outcome is known.
  void wait(std::int64_t entry, std::shared_ptr<Responder> reply);
  // The player stopped: every waiting load is answered as not refused.
  void release_all();

 private:
  std::map<std::int64_t, std::shared_ptr<Responder>> waiting_;
  std::map<std::int64_t, std::string> ended_;  // outcomes that came before their call asked
  std::int64_t latest_ended_ = 0;
};

}  // namespace vm::player
