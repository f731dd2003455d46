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
 * system instead of staying in per-thread arenas. The media engine keeps
 * <video> frames in memory rather than in GL: a canvas reading a frame back
 * (the thumbnail grab) otherwise waits on a GL download that often times out
 * and draws nothing. A value already set in the environment is kept.
 */
void prepare_web_process_environment(const std::filesystem::path& dri_folder = "/dev/dri");

}  // namespace vm::app
