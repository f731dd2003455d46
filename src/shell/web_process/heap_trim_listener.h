// Collects the page's script heap and gives the web process's freed heap back
// when the program asks (heap_trim_message.h).
#pragma once

#include <webkit/webkit-web-process-extension.h>

namespace vm::shell {

void listen_for_heap_trim(WebKitWebProcessExtension* extension);

}  // namespace vm::shell
