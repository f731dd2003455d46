/*
 * Counts the frames since the last trim, and painted asks for a single pending check once enough
 * have gone by. The check trims only after kQuietFor without a paint, then starts the count again.
 */
#include "shell/memory/quiet_trim_policy.h"

namespace vm::shell {

bool QuietTrimPolicy::painted(Duration now) {
  ++frames_;
  last_paint_ = now;
  if (check_pending_ || frames_ < kFramesBetweenTrims) return false;
  check_pending_ = true;
  return true;
}

QuietTrimPolicy::Decision QuietTrimPolicy::check(Duration now) {
  const Duration quiet = now - last_paint_;
  if (quiet < kQuietFor) return WaitFor{kQuietFor - quiet};
  check_pending_ = false;
  frames_ = 0;
  return Trim{};
}

}  // namespace vm::shell
