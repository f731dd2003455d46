/*
 * Serves two clipboard calls: write_text puts a string argument on the clipboard at once, and
 * read_text reads it asynchronously and answers from GTK's completion callback. The clipboard
 * belongs to the calling window, or to the default display when no window has that label; with
 * neither, every call is rejected.
 */
#include "plugins/clipboard_text/clipboard_plugin.h"

#include <memory>
#include <string>

#include <gtk/gtk.h>

#include "core/gobject_ptr.h"
#include "core/answer.h"
#include "core/call_args.h"

namespace vm::plugins::clipboard_text {
namespace {

GdkClipboard* clipboard_for(shell::WindowHost* windows, std::string_view label) {
  GtkWidget* window = windows ? windows->window(label) : nullptr;
  if (window) return gtk_widget_get_clipboard(window);
  GdkDisplay* display = gdk_display_get_default();
  return display ? gdk_display_get_clipboard(display) : nullptr;
}

}  // namespace

void ClipboardPlugin::invoke(std::string_view operation, const nlohmann::json& args, const shell::CallContext& context,
                             Responder reply) {
  GdkClipboard* clipboard = clipboard_for(host_.windows, context.window_label);
  if (!clipboard) return reply.reject("no display to reach the clipboard");
  if (operation == "write_text") {
    auto text = CallArgs(args, plugin_command(name(), operation)).text("text");
    if (!text) return reject(reply, text.error());
    gdk_clipboard_set_text(clipboard, text.value().c_str());
    return reply.resolve_json("null");
  }
  if (operation == "read_text") {
    // The reply must outlive invoke, so it moves to the heap; the callback takes ownership back
    // from the user-data pointer and frees it when it returns.
    auto pending = std::make_unique<Responder>(std::move(reply));
    gdk_clipboard_read_text_async(
        clipboard, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Responder> answer(static_cast<Responder*>(data));
          GError* raw_error = nullptr;
          GCharPtr text(gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, &raw_error));
          GErrorPtr error(raw_error);
          // A failed read rejects with GTK's message, or with a fixed text when no error was set.
          if (!text) return answer->reject(error ? error->message : "the clipboard holds no text");
          // Nothing thrown may leave the C callback, so an exception here becomes a rejection.
          try {
            resolve(*answer, std::string(text.get()));
          } catch (...) {
            answer->reject("the clipboard text could not be passed on");
          }
        },
        pending.release());
    return;
  }
  // Any other operation is rejected with the not-available text.
  reply.reject(shell::not_available_text(name(), operation));
}

}  // namespace vm::plugins::clipboard_text
