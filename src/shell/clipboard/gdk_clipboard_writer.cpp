/*
 * Puts a list of file paths on the default display's clipboard in three formats at once. It builds
 * byte providers for the two text formats and a typed GFile-list provider, then joins them into
 * one union provider.
 */
#include "shell/clipboard/gdk_clipboard_writer.h"

#include <gtk/gtk.h>

#include "commands/clipboard_formats.h"

namespace vm::shell {

namespace {

GdkContentProvider* bytes_provider(const char* mime, const std::string& data) {
  // The provider holds its own reference to the bytes, so the local reference is dropped at once.
  GBytes* bytes = g_bytes_new(data.data(), data.size());
  GdkContentProvider* provider = gdk_content_provider_new_for_bytes(mime, bytes);
  g_bytes_unref(bytes);
  return provider;
}

}  // namespace

Result<void> GdkClipboardWriter::set_files(const std::vector<std::string>& paths) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return fail("Open clipboard error, code = no display");
  GdkClipboard* clipboard = gdk_display_get_clipboard(display);

  GSList* files = nullptr;
  // Walking the paths backwards while prepending leaves the list in the paths' own order.
  for (auto it = paths.rbegin(); it != paths.rend(); ++it)
    files = g_slist_prepend(files, g_file_new_for_path(it->c_str()));
  GdkContentProvider* parts[] = {
      bytes_provider("text/uri-list", uri_list_bytes(paths)),
      bytes_provider("x-special/gnome-copied-files", gnome_copied_files_bytes(paths)),
      gdk_content_provider_new_typed(GDK_TYPE_FILE_LIST, files),
  };
  g_slist_free_full(files, g_object_unref);
  GdkContentProvider* provider = gdk_content_provider_new_union(parts, G_N_ELEMENTS(parts));
  const gboolean ok = gdk_clipboard_set_content(clipboard, provider);
  // The clipboard keeps the provider it was given, so this function's reference is released
  // whether or not the content was taken.
  g_object_unref(provider);
  if (!ok) return fail("set files error, code = the clipboard refused the content");
  return {};
}

}  // namespace vm::shell
