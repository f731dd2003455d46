// What the program sets in its environment before the web view starts its
// helper processes, which inherit it.
#pragma once

#include <filesystem>

namespace vm::app {

/** Whether the folder holds a DRM render node ("renderD…"), that is a GPU that GL can draw with. */
bool has_render_node(const std::filesystem::path& dri_folder);

/**
 * Without a render node GL is Mesa's software rasteriser: the web process then
 * paints with its CPU painter on its painting threads, which takes less time
 * and memory than drawing through software GL. Every process keeps to two
 * malloc arenas, so that memory freed by the media threads goes back to the
 * system instead of staying in per-thread arenas, and maps large blocks on
 * their own from a fixed size: with malloc's sliding threshold the decoders'
 * large buffers of each clip played came from the heap and left it a little
 * larger after every clip (~1.2 MiB a clip in the program's own process).
 * The media engine keeps <video> frames in memory rather than in GL: a canvas
 * reading a frame back (the thumbnail grab) otherwise waits on a GL download
 * that often times out and draws nothing. The page's script engine collects its whole heap each
 * time instead of its young objects only: a fast scroll through a large
 * folder leaves ~100 MB of old cards that a young-only collection never
 * reaches, and with it the web process's memory for their elements; while
 * the list rests nothing else would collect it. A value already set in the
 * environment is kept.
 */
void prepare_web_process_environment(const std::filesystem::path& dri_folder = "/dev/dri");

}  // namespace vm::app
