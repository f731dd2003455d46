// Every thumbnail grab runs a media pipeline of its own, eight at once. Left
// to itself, libav's video decoder in each starts one frame thread per core
// and holds back its first picture until each of them has a frame: eight
// pipelines on eight cores start some seventy threads, each decoder reads and
// decodes several frames past the one a grab wants, and every grab waits for
// all of them. Sharing the cores among the decoders alive at once keeps a lone
// clip (a hover preview) on all of them and gives each of eight grabs one.
#pragma once

namespace vm::shell {

// Decoder threads for a decoder that starts while `running` decoders are
// alive (itself included) on `cores` cores: the cores shared out, at least
// one.
int decoder_threads(int cores, int running);

// Initialises GStreamer (when not yet done) and sets the thread count of
// each libav video decoder that a media pipeline adds from then on. Does
// nothing when GStreamer is not in the process or fails to initialise.
void share_decoder_threads();

}  // namespace vm::shell
