// The first thumbnail grabs of a web process wait while GStreamer loads the
// plug-ins of its media pipeline (libav's libraries the largest), one at a
// time under its loading lock, with eight grabs started at once. Loading
// those libraries shortly after the process starts, on a thread of its own,
// moves that work out of the way of the first folder the user opens.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vm::shell {

// The plug-ins a grab's pipeline loads (source, type finding, MP4 and
// Matroska demuxers, libav's decoders, conversion and scaling, parsers, the
// audio branch), as file paths in GStreamer's system plug-in folder, which
// sits beside `gstreamer_library` (the path of libgstreamer itself) as
// "gstreamer-1.0". Empty when that path has no folder.
std::vector<std::string> media_plugin_files(std::string_view gstreamer_library);

// On a detached thread, has the decoders share the cores
// (share_decoder_threads), then after a short wait loads the plug-in files
// and keeps them loaded, so GStreamer finds them ready (not when GStreamer is
// told to look elsewhere for plug-ins: GST_PLUGIN_* variables). Does nothing
// when GStreamer is not in the process.
void preload_media_plugins_soon();

}  // namespace vm::shell
