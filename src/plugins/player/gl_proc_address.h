// OpenGL function lookup for libmpv's render API, matching the GL platform
// (EGL or GLX) that GDK uses for the display.
#pragma once

typedef struct _GdkDisplay GdkDisplay;  // NOLINT: same declaration as GDK's

namespace vm::player {

using GlProcLookup = void* (*)(void* context, const char* name);

// The lookup to hand to libmpv for GL contexts of `display`.
GlProcLookup gl_proc_lookup_for(GdkDisplay* display);

}  // namespace vm::player
