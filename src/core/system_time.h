// File times as the commands report them: whole milliseconds since the Unix
// epoch, or nothing for a time before 1970 or one that could not be read.
#pragma once

#include <cstdint>
#include <optional>

#include "core/result.h"

struct statx_timestamp;
struct timespec;

namespace vm {

// A point in time as the system gives it: seconds since the epoch (negative
// before 1970) and the nanoseconds into that second (0 to 999,999,999), the
// shape of struct timespec and struct statx_timestamp.
struct SystemTime {
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
};

// Truncates to whole milliseconds (never rounds). Before 1970: nothing.
std::optional<std::uint64_t> system_time_to_millis(const SystemTime& time);

// A failure to read the time is dropped and gives nothing.
std::optional<std::uint64_t> system_time_to_millis(const Result<SystemTime>& time);

// The same for a time the file system reported (statx, stat).
std::optional<std::uint64_t> file_time_millis(const struct statx_timestamp& time);
std::optional<std::uint64_t> file_time_millis(const struct timespec& time);

}  // namespace vm
