#include "core/main_thread.h"

#include <glib.h>

#include <utility>

namespace vm {

namespace {

gboolean run_once(gpointer data) {
  auto* work = static_cast<std::function<void()>*>(data);
  try {
    (*work)();
  } catch (...) {
    // Work handed to the main loop must not throw; nothing to answer here.
  }
  return G_SOURCE_REMOVE;
}

void delete_work(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void run_on_main(std::function<void()> work) {
  auto* owned = new std::function<void()>(std::move(work));
  if (g_main_context_is_owner(g_main_context_default())) {
    run_once(owned);
    delete_work(owned);
    return;
  }
  // Not g_main_context_invoke: once the loop has stopped and nobody owns the
  // context, it would run the work right here on a pool thread.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_once, owned, delete_work);
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

}  // namespace vm
