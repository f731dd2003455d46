/*
 * Turns seconds plus nanoseconds into whole milliseconds since the epoch. Stat and statx times are
 * first put into a SystemTime.
 */
#include "core/system_time.h"

#include <sys/stat.h>

#include <ctime>
#include <limits>

namespace vm {

std::optional<std::uint64_t> system_time_to_millis(const SystemTime& time) {
  if (time.seconds < 0 || time.nanoseconds < 0) return std::nullopt;
  const auto seconds = static_cast<std::uint64_t>(time.seconds);
  const std::uint64_t millis = static_cast<std::uint64_t>(time.nanoseconds) / 1000000u;
  // Far-future times saturate rather than wrap round to the past.
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // Saturates instead of wrapping: the check is seconds*1000 + millis > max, rearranged so that it
  // cannot overflow. With seconds 1 and nanoseconds 999,999,999 the result is 1999.
  if (seconds > (kMax - millis) / 1000u) return kMax;
  return seconds * 1000u + millis;
}

std::optional<std::uint64_t> system_time_to_millis(const Result<SystemTime>& time) {
  if (!time.ok()) return std::nullopt;
  return system_time_to_millis(time.value());
}

std::optional<std::uint64_t> file_time_millis(const struct statx_timestamp& time) {
  return system_time_to_millis(SystemTime{time.tv_sec, time.tv_nsec});
}

std::optional<std::uint64_t> file_time_millis(const struct timespec& time) {
  return system_time_to_millis(SystemTime{time.tv_sec, time.tv_nsec});
}

}  // namespace vm
