/*
 * Implements start_drag. It checks that each path exists, wraps the paths in a GdkFileList content
 * provider, and starts a copy drag from the calling window's surface at the pointer's current
 * position. drag_ holds one reference to the running drag. on_drag_end is connected to
 * "dnd-finished" and "cancel" and drops that reference; a new drag or the destructor releases any
 * earlier one first. The icon is set after the drag has begun, so a missing or unreadable image
 * changes only the icon.
 */
#include "plugins/drag/drag_plugin.h"

#include <sys/stat.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <optional>
#include <string>

#include <gtk/gtk.h>

#include "core/answer.h"
#include "core/call_args.h"
#include "core/gobject_ptr.h"
#include "core/os_error.h"

namespace vm::plugins::drag {
namespace {

using nlohmann::json;

// The drag icon's longest side, in application pixels.
constexpr int kIconSize = 160;

// The local file an icon names, given as a path or a file:// address.
std::optional<std::string> icon_path(const json& icon) {
  // Non-strings, text holding NUL, relative paths and file addresses with no local path all give
  // no icon.
  if (!icon.is_string()) return std::nullopt;
  std::string text = icon;
  if (text.find('\0') != std::string::npos) return std::nullopt;
  if (text.rfind("file://", 0) == 0) {
    GObjectPtr<GFile> file(g_file_new_for_uri(text.c_str()));
    GCharPtr path(g_file_get_path(file.get()));
    if (!path) return std::nullopt;
    return std::string(path.get());
  }
  if (!text.empty() && text[0] == '/') return text;
  return std::nullopt;
}

// The icon's image, shrunk to fit kIconSize (never enlarged), when the file
// is a readable image. The picture is made at its shown size: a drag icon
// takes its child's natural size, which for a picture is the image's own.
GObjectPtr<GdkTexture> icon_texture(const json& icon) {
  const auto path = icon_path(icon);
  if (!path) return nullptr;
  int width = 0;
  int height = 0;
  if (!gdk_pixbuf_get_file_info(path->c_str(), &width, &height) || width <= 0 || height <= 0) return nullptr;
  // Example: a 640×320 image gets scale 160/640 = 0.25 and is shown at 160×80. A 100×50 image
  // keeps scale 1.
  const double scale = std::min(1.0, static_cast<double>(kIconSize) / std::max(width, height));
  // The floor of 1 stops a thin image from rounding to nothing: 1000×2 scales to 160×0.32, which
  // rounds to 0 and becomes 1.
  const int shown_width = std::max(1, static_cast<int>(std::lround(width * scale)));
  const int shown_height = std::max(1, static_cast<int>(std::lround(height * scale)));
  GObjectPtr<GdkPixbuf> pixbuf(
      gdk_pixbuf_new_from_file_at_scale(path->c_str(), shown_width, shown_height, FALSE, nullptr));
  if (!pixbuf) return nullptr;
  return GObjectPtr<GdkTexture>(gdk_texture_new_for_pixbuf(pixbuf.get()));
}

void set_icon(GdkDrag* drag, GdkTexture* texture) {
  const int width = gdk_texture_get_width(texture);
  const int height = gdk_texture_get_height(texture);
  // The hotspot is the icon's point kept under the pointer: its centre.
  gtk_drag_icon_set_from_paintable(drag, GDK_PAINTABLE(texture), width / 2, height / 2);
}

}  // namespace

// Handlers are disconnected before the reference is dropped, so no signal can reach a destroyed
// plug-in.
DragPlugin::~DragPlugin() {
  if (drag_) {
    g_signal_handlers_disconnect_by_data(drag_, this);
    g_object_unref(drag_);
  }
}

void DragPlugin::on_drag_end(GdkDrag* drag, gpointer self) {
  auto* plugin = static_cast<DragPlugin*>(self);
  // Only the drag still recorded in drag_ is released; any other is ignored.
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
  // An empty list is refused before any stat is done.
  if (items.value().empty()) return reject(reply, in.unusable("items", "nothing to drag"));
  for (const std::string& path : items.value()) {
    struct stat info {};
    // Every path must exist before anything is built; the first failure rejects with its errno
    // text.
    if (::stat(path.c_str(), &info) != 0) return reply.reject("failed to drag " + path + ": " + os_error_text(errno));
  }
  GSList* files = nullptr;
  // Walking backwards while prepending leaves the GSList in the same order as the items.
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
  // The window must be shown and have a surface to start a drag from.
  if (!surface) return reply.reject("the window is not shown");
  GdkSeat* seat = gdk_display_get_default_seat(gdk_surface_get_display(surface));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return reply.reject("no pointer to drag with");
  double x = 0, y = 0;
  // The pointer's position in surface coordinates becomes the drag's starting point.
  gdk_surface_get_device_position(surface, pointer, &x, &y, nullptr);

  GdkDrag* drag = gdk_drag_begin(surface, pointer, content.get(), GDK_ACTION_COPY, x, y);
  if (!drag) return reply.reject("the drag could not start");
  // An earlier drag still recorded loses its handlers and reference before the new one is stored.
  if (drag_) on_drag_end(drag_, this);
  drag_ = drag;
  g_signal_connect(drag, "dnd-finished", G_CALLBACK(&DragPlugin::on_drag_end), this);
  // "cancel" passes an extra reason argument, so a captureless lambda adapts it to on_drag_end.
  g_signal_connect(
      drag, "cancel",
      G_CALLBACK(+[](GdkDrag* d, GdkDragCancelReason, gpointer self) { DragPlugin::on_drag_end(d, self); }), this);
  if (const json* icon = in.find("icon")) {
    if (auto texture = icon_texture(*icon)) set_icon(drag, texture.get());
  }
  // The call resolves as soon as the drag starts, not when it ends.
  reply.resolve_json("null");
}

}  // namespace vm::plugins::drag
