#include "plugins/player/gl_proc_address.h"

#include <epoxy/egl.h>
#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <epoxy/glx.h>
#include <gdk/x11/gdkx.h>
#endif

namespace vm::player {

namespace {

void* egl_lookup(void*, const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }

#ifdef GDK_WINDOWING_X11
void* glx_lookup(void*, const char* name) {
  return reinterpret_cast<void*>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}
#endif

}  // namespace

GlProcLookup gl_proc_lookup_for(GdkDisplay* display) {
#ifdef GDK_WINDOWING_X11
  // GDK on X11 uses EGL when it can and GLX otherwise (or when asked to).
  if (display != nullptr && GDK_IS_X11_DISPLAY(display) && gdk_x11_display_get_egl_display(display) == nullptr)
    return &glx_lookup;
#else
  (void)display;
#endif
  return &egl_lookup;
}

}  // namespace vm::player
