#include "plugins/player/heap_trim.h"

#include <glib.h>
#include <malloc.h>

#include <atomic>

namespace vm::player {

namespace {

std::atomic<bool> pending{false};
// The heap's size (memory taken with brk or per-thread heaps) after the last trim.
std::size_t trimmed_at = 0;

gboolean run_trim(gpointer) {
  pending.store(false);
  if (mallinfo2().arena < trimmed_at + kHeapTrimGrowth) return G_SOURCE_REMOVE;
  malloc_trim(0);
  trimmed_at = mallinfo2().arena;
  return G_SOURCE_REMOVE;
}

}  // namespace

void trim_heap_soon(std::chrono::milliseconds delay) {
  if (pending.exchange(true)) return;
  g_timeout_add(static_cast<guint>(delay.count()), &run_trim, nullptr);
}

bool heap_trim_pending() { return pending.load(); }

}  // namespace vm::player
