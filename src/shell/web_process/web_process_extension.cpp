// The program's module in the page's web process. WebKit loads it from the
// folder beside the executable (heap_trim_message.h) when the process starts.
#include <webkit/webkit-web-process-extension.h>

#include "shell/web_process/heap_trim_listener.h"
#include "shell/web_process/media_plugin_preload.h"

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize(WebKitWebProcessExtension* extension) {
  vm::shell::listen_for_heap_trim(extension);
  vm::shell::preload_media_plugins_soon();
}
