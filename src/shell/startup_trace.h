// Start-up timing for the benchmark: with VELMARINTH_TRACE_STARTUP set, each
// mark is written to the standard error stream as wall-clock milliseconds.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace vm::shell {

inline void trace_startup(const char* mark) {
  static const bool enabled = std::getenv("VELMARINTH_TRACE_STARTUP") != nullptr;
  if (!enabled) return;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  std::fprintf(stderr, "velmarinth: %s at %lld ms\n", mark,
               static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()));
}

}  // namespace vm::shell
