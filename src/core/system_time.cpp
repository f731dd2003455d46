#include "core/system_time.h"

namespace vm {

std::optional<std::uint64_t> system_time_to_millis(const SystemTime& time) {
  if (time.seconds < 0 || time.nanoseconds < 0) return std::nullopt;
  return static_cast<std::uint64_t>(time.seconds) * 1000u + static_cast<std::uint64_t>(time.nanoseconds) / 1000000u;
}

std::optional<std::uint64_t> system_time_to_millis(const Result<SystemTime>& time) {
  if (!time.ok()) return std::nullopt;
  return system_time_to_millis(time.value());
}

}  // namespace vm
