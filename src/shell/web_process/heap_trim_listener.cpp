// malloc keeps what the web process frees in its heaps for reuse: after a
// large folder's list is built or scrolled, or thumbnails are decoded, tens of
// megabytes of freed blocks stay resident. When the program finds the window
// quiet it asks this process to give them back (malloc_trim), as it does for
// its own heap.
#include "shell/web_process/heap_trim_listener.h"

#include <malloc.h>

#include <cstring>

#include "shell/memory/heap_trim_message.h"

namespace vm::shell {
namespace {

gboolean on_message(WebKitWebProcessExtension*, WebKitUserMessage* message, gpointer) {
  if (std::strcmp(webkit_user_message_get_name(message), kTrimHeapMessage) != 0) return FALSE;
  malloc_trim(0);
  return TRUE;
}

}  // namespace

void listen_for_heap_trim(WebKitWebProcessExtension* extension) {
  g_signal_connect(extension, "user-message-received", G_CALLBACK(on_message), nullptr);
}

}  // namespace vm::shell
