#include "plugins/drag/drag_plugin.h"

#include <sys/stat.h>
#include <algorithm>
#include <cerrno>
#include <string>

#include <gtk/gtk.h>

#include "core/gobject_ptr.h"
#include "core/os_error.h"
#include "core/answer.h"
#include "core/call_args.h"

namespace vm::plugins::drag {
namespace {

using nlohmann::json;

// The drag icon's longest side, in application pixels.
constexpr int kIconSize = 160;

// An icon given as a path or a file:// address, when it names a readable image.
GObjectPtr<GdkTexture> icon_texture(const json& icon) {
  if (!icon.is_string()) return nullptr;
  std::string text = icon;
  if (text.find('\0') != std::string::npos) return nullptr;
  GObjectPtr<GFile> file;
  if (text.rfind("file://", 0) == 0) {
    file.reset(g_file_new_for_uri(text.c_str()));
  } else if (!text.empty() && text[0] == '/') {
    file.reset(g_file_new_for_path(text.c_str()));
  } else {
    return nullptr;
  }
  return GObjectPtr<GdkTexture>(gdk_texture_new_from_file(file.get(), nullptr));
}

void set_icon(GdkDrag* drag, GdkTexture* texture) {
  const int width = gdk_texture_get_width(texture);
  const int height = gdk_texture_get_height(texture);
  if (width <= 0 || height <= 0) return;
  const double scale = std::min(1.0, static_cast<double>(kIconSize) / std::max(width, height));
  GtkWidget* picture = gtk_picture_new_for_paintable(GDK_PAINTABLE(texture));
  gtk_picture_set_can_shrink(GTK_PICTURE(picture), TRUE);
  gtk_widget_set_size_request(picture, static_cast<int>(width * scale), static_cast<int>(height * scale));
  gtk_drag_icon_set_child(GTK_DRAG_ICON(gtk_drag_icon_get_for_drag(drag)), picture);
  // The hotspot is the icon's point kept under the pointer: its centre.
  gdk_drag_set_hotspot(drag, static_cast<int>(width * scale) / 2, static_cast<int>(height * scale) / 2);
}

}  // namespace

DragPlugin::~DragPlugin() {
  if (drag_) {
    g_signal_handlers_disconnect_by_data(drag_, this);
    g_object_unref(drag_);
  }
}

void DragPlugin::on_drag_end(GdkDrag* drag, gpointer self) {
  auto* plugin = static_cast<DragPlugin*>(self);
  if (plugin->drag_ != drag) return;
  g_signal_handlers_disconnect_by_data(drag, self);
  plugin->drag_ = nullptr;
  g_object_unref(drag);
}

void DragPlugin::invoke(std::string_view operation, const json& args, const shell::CallContext& context,
                        Responder reply) {
  if (operation != "start_drag") {
    return reply.reject(shell::not_available_text(name(), operation));
  }
  const CallArgs in(args, plugin_command(name(), operation));
  const auto items = in.paths("items");
  if (!items) return reject(reply, items.error());
  if (items.value().empty()) return reject(reply, in.unusable("items", "nothing to drag"));
  for (const std::string& path : items.value()) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return reply.reject("failed to drag " + path + ": " + os_error_text(errno));
  }
  GSList* files = nullptr;
  for (auto it = items.value().rbegin(); it != items.value().rend(); ++it) {
    files = g_slist_prepend(files, g_file_new_for_path(it->c_str()));
  }
  GdkFileList* list = gdk_file_list_new_from_list(files);
  g_slist_free_full(files, g_object_unref);
  GObjectPtr<GdkContentProvider> content(gdk_content_provider_new_typed(GDK_TYPE_FILE_LIST, list));
  g_boxed_free(GDK_TYPE_FILE_LIST, list);

  GtkWidget* window = host_.windows ? host_.windows->window(context.window_label) : nullptr;
  GtkNative* native = window ? gtk_widget_get_native(window) : nullptr;
  GdkSurface* surface = native ? gtk_native_get_surface(native) : nullptr;
  if (!surface) return reply.reject("the window is not shown");
  GdkSeat* seat = gdk_display_get_default_seat(gdk_surface_get_display(surface));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return reply.reject("no pointer to drag with");
  double x = 0, y = 0;
  gdk_surface_get_device_position(surface, pointer, &x, &y, nullptr);

  GdkDrag* drag = gdk_drag_begin(surface, pointer, content.get(), GDK_ACTION_COPY, x, y);
  if (!drag) return reply.reject("the drag could not start");
  if (drag_) on_drag_end(drag_, this);
  drag_ = drag;
  g_signal_connect(drag, "dnd-finished", G_CALLBACK(&DragPlugin::on_drag_end), this);
  g_signal_connect(
      drag, "cancel",
      G_CALLBACK(+[](GdkDrag* d, GdkDragCancelReason, gpointer self) { DragPlugin::on_drag_end(d, self); }), this);
  if (const json* icon = in.find("icon")) {
    if (auto texture = icon_texture(*icon)) set_icon(drag, texture.get());
  }
  reply.resolve_json("null");
}

}  // namespace vm::plugins::drag
