// When the program finds the window quiet it asks this process to give back
// what it no longer uses:
// - The page's script heap is collected whole. Its young-generation
//   collections never reach objects that lived a little while: a fast scroll
//   through a large folder leaves ~100 MB of old cards, bindings and strings
//   behind, which nothing collects while the list rests (the page allocates
//   nothing then). One whole collection once things are quiet takes it back,
//   out of the way of keys and scrolling, which keep the quick young ones.
// - malloc keeps what this process frees in its heaps for reuse: after a
//   large folder's list is built or scrolled, or thumbnails are decoded, tens
//   of megabytes of freed blocks stay resident (malloc_trim).
#include "shell/web_process/heap_trim_listener.h"

#include <dlfcn.h>
#include <malloc.h>

#include <cstring>

#include "shell/memory/heap_trim_message.h"

namespace vm::shell {
namespace {

// JavaScriptCore's GLib layer collects a context's whole heap with this
// function (its own tests use it); no public function does. Looked up at run
// time: where the library has no such symbol, the heap is left to the engine.
using CollectHeap = void (*)(JSCContext*, bool sanitize_stack);
constexpr char kCollectHeapSymbol[] = "_Z24jscContextGarbageCollectP11_JSCContextb";

CollectHeap collect_heap() {
  static const auto collect = reinterpret_cast<CollectHeap>(dlsym(RTLD_DEFAULT, kCollectHeapSymbol));
  return collect;
}

// The script context of the page's main frame, whose heap is the page's, is
// kept on the page (which holds the reference) from each new document on.
constexpr char kPageContextKey[] = "velmarinth-main-frame-context";

void on_window_object_cleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  g_object_set_data_full(G_OBJECT(page), kPageContextKey, webkit_frame_get_js_context(frame), g_object_unref);
}

gboolean on_page_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (std::strcmp(webkit_user_message_get_name(message), kTrimHeapMessage) != 0) return FALSE;
  auto* context = static_cast<JSCContext*>(g_object_get_data(G_OBJECT(page), kPageContextKey));
  const CollectHeap collect = collect_heap();
  if (collect != nullptr && context != nullptr) collect(context, false);
  malloc_trim(0);
  return TRUE;
}

void on_page_created(WebKitWebProcessExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message), nullptr);
}

}  // namespace

void listen_for_heap_trim(WebKitWebProcessExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   nullptr);
}

}  // namespace vm::shell
