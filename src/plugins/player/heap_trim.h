// Gives back to the system the memory that played clips' decoders freed.
// malloc keeps freed blocks in its heap for reuse; the clips' large buffers
// leave holes there that stay resident, so without a trim the program grows
// by about a megabyte with every clip played.
#pragma once

#include <chrono>
#include <cstddef>

namespace vm::player {

/** How long after a clip ends the check runs: out of the way of the next clip's start. */
inline constexpr std::chrono::milliseconds kHeapTrimDelay{1500};

/**
 * How much malloc's heap must have grown since the last trim for the next
 * one. A trim walks the whole heap and holds its lock meanwhile (tens of ms),
 * so it runs every few dozen clips rather than after each.
 */
inline constexpr std::size_t kHeapTrimGrowth = 32u << 20;

/**
 * Asks for a check on the main loop `delay` from now, which trims the heap if
 * it has grown by `kHeapTrimGrowth` since the last trim. Asks made before it
 * runs share it. Safe from any thread.
 */
void trim_heap_soon(std::chrono::milliseconds delay = kHeapTrimDelay);

/** Whether a check is waiting to run. */
bool heap_trim_pending();

}  // namespace vm::player
