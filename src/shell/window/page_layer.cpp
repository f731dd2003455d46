#include "shell/window/page_layer.h"

#include <epoxy/gl.h>
#include <gtk/gtk.h>
// After gtk.h: GTK's GL renderer type, declared apart from the rest of gsk.
#include <gsk/gl/gskglrenderer.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <new>

namespace vm::shell {
namespace {

// The texture the layer uploads frames into. The renderer has drawn the last
// frame by the time the next one is snapshotted (the software GL waits for
// the drawing before it writes a texture in use anyway), so one is enough.
struct Texture {
  GLuint id = 0;
  int width = 0;
  int height = 0;
};

struct Layer {
  GtkWidget* widget = nullptr;
  GdkGLContext* context = nullptr;  // owned; made with the first frame
  bool no_gl = false;               // OpenGL was tried and is not there
  Texture texture{};

  GskRenderNode* as_texture(GskRenderNode* drawing);
  GskRenderNode* rewrite(GskRenderNode* node, bool& replaced);
  template <typename Wrap>
  GskRenderNode* rewrap(GskRenderNode* node, GskRenderNode* child, bool& replaced, Wrap wrap);
  bool ensure_context();
  void release();
};

bool renders_with_gl(GtkWidget* widget) {
  GtkNative* native = gtk_widget_get_native(widget);
  GskRenderer* renderer = native != nullptr ? gtk_native_get_renderer(native) : nullptr;
  return renderer != nullptr && G_TYPE_CHECK_INSTANCE_TYPE(renderer, gsk_gl_renderer_get_type());
}

bool Layer::ensure_context() {
  if (context != nullptr) return true;
  if (no_gl || !renders_with_gl(widget)) return false;
  GError* error = nullptr;
  GdkSurface* surface = gtk_native_get_surface(gtk_widget_get_native(widget));
  context = gdk_surface_create_gl_context(surface, &error);
  if (context != nullptr && !gdk_gl_context_realize(context, &error)) g_clear_object(&context);
  if (context == nullptr) {
    std::fprintf(stderr, "page layer: drawing the page without a texture: %s\n",
                 error != nullptr ? error->message : "no OpenGL context");
    g_clear_error(&error);
    no_gl = true;
    return false;
  }
  return true;
}

void Layer::release() {
  if (context == nullptr) return;
  gdk_gl_context_make_current(context);
  if (texture.id != 0) glDeleteTextures(1, &texture.id);
  texture = {};
  gdk_gl_context_clear_current();
  g_clear_object(&context);
}

// The frame a cairo drawing shows, replayed once into an image and copied
// into the texture; null when it can't be (the caller keeps the drawing).
GskRenderNode* Layer::as_texture(GskRenderNode* drawing) {
  cairo_surface_t* recording = gsk_cairo_node_get_surface(drawing);
  if (recording == nullptr || !ensure_context()) return nullptr;
  graphene_rect_t bounds;
  gsk_render_node_get_bounds(drawing, &bounds);
  const int scale = gtk_widget_get_scale_factor(widget);
  const int width = static_cast<int>(std::ceil(bounds.size.width * static_cast<float>(scale)));
  const int height = static_cast<int>(std::ceil(bounds.size.height * static_cast<float>(scale)));
  if (width <= 0 || height <= 0) return nullptr;

  // A new image each frame: malloc hands back the last frame's block, and the
  // window's quiet-time trim can give it back once nothing is drawn.
  const std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> image(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height), &cairo_surface_destroy);
  if (cairo_surface_status(image.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  cairo_surface_set_device_scale(image.get(), scale, scale);
  cairo_t* cr = cairo_create(image.get());
  cairo_set_source_surface(cr, recording, -bounds.origin.x, -bounds.origin.y);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(image.get());

  gdk_gl_context_make_current(context);
  const bool gles = gdk_gl_context_get_use_es(context) != FALSE;
  // cairo's ARGB32 is premultiplied BGRA in memory, as GTK's textures are.
  const GLenum format = GL_BGRA;
  const GLint internal_format = gles ? GL_BGRA : GL_RGBA8;
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, cairo_image_surface_get_stride(image.get()) / 4);
  if (texture.id == 0) {
    // Drawn at its own size: nearest sampling copies the pixels, where linear
    // would cost the software rasteriser's threads a third more per frame.
    glGenTextures(1, &texture.id);
    glBindTexture(GL_TEXTURE_2D, texture.id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  } else {
    glBindTexture(GL_TEXTURE_2D, texture.id);
  }
  const unsigned char* pixels = cairo_image_surface_get_data(image.get());
  if (texture.width != width || texture.height != height) {
    glTexImage2D(GL_TEXTURE_2D, 0, internal_format, width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
    texture.width = width;
    texture.height = height;
  } else {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, format, GL_UNSIGNED_BYTE, pixels);
  }
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  // The renderer's context reads the texture next; the upload must be done.
  glFlush();

  // The layer owns the GL texture: the GdkTexture only borrows it.
  GdkTexture* frame = gdk_gl_texture_new(context, texture.id, width, height, nullptr, nullptr);
  GskRenderNode* node = gsk_texture_node_new(frame, &bounds);
  g_object_unref(frame);
  return node;
}

// A node of one child rewritten: `node` itself while its child is unchanged,
// otherwise a copy around the new child made by `wrap`; a new reference.
template <typename Wrap>
GskRenderNode* Layer::rewrap(GskRenderNode* node, GskRenderNode* child, bool& replaced, Wrap wrap) {
  GskRenderNode* shown = rewrite(child, replaced);
  GskRenderNode* result = shown != child ? wrap(shown) : gsk_render_node_ref(node);
  gsk_render_node_unref(shown);
  return result;
}

// `node` with its first cairo drawing shown through a texture, as a new
// reference; `node` itself when it holds none. Only the nodes GTK puts around
// a child's drawing are looked into.
GskRenderNode* Layer::rewrite(GskRenderNode* node, bool& replaced) {
  if (replaced) return gsk_render_node_ref(node);
  switch (gsk_render_node_get_node_type(node)) {
    case GSK_CAIRO_NODE:
      if (GskRenderNode* shown = as_texture(node)) {
        replaced = true;
        return shown;
      }
      return gsk_render_node_ref(node);
    case GSK_CONTAINER_NODE: {
      const guint count = gsk_container_node_get_n_children(node);
      GPtrArray* children = g_ptr_array_new_full(count, reinterpret_cast<GDestroyNotify>(gsk_render_node_unref));
      bool changed = false;
      for (guint i = 0; i < count; ++i) {
        GskRenderNode* child = gsk_container_node_get_child(node, i);
        GskRenderNode* shown = rewrite(child, replaced);
        changed = changed || shown != child;
        g_ptr_array_add(children, shown);
      }
      GskRenderNode* result =
          changed ? gsk_container_node_new(reinterpret_cast<GskRenderNode**>(children->pdata), children->len)
                  : gsk_render_node_ref(node);
      g_ptr_array_unref(children);
      return result;
    }
    case GSK_TRANSFORM_NODE:
      return rewrap(node, gsk_transform_node_get_child(node), replaced, [node](GskRenderNode* shown) {
        return gsk_transform_node_new(shown, gsk_transform_node_get_transform(node));
      });
    case GSK_CLIP_NODE:
      return rewrap(node, gsk_clip_node_get_child(node), replaced,
                    [node](GskRenderNode* shown) { return gsk_clip_node_new(shown, gsk_clip_node_get_clip(node)); });
    default:
      return gsk_render_node_ref(node);
  }
}

}  // namespace
}  // namespace vm::shell

// The GObject type, in the C shape GTK expects.
struct VmPageLayer {
  GtkWidget parent_instance;
  vm::shell::Layer layer;  // made in the instance's own memory at init
};

struct VmPageLayerClass {
  GtkWidgetClass parent_class;
};

G_DEFINE_TYPE(VmPageLayer, vm_page_layer, GTK_TYPE_WIDGET)

namespace {

VmPageLayer* as_page_layer(GtkWidget* widget) {
  return G_TYPE_CHECK_INSTANCE_CAST(widget, vm_page_layer_get_type(), VmPageLayer);
}

void page_layer_snapshot(GtkWidget* widget, GtkSnapshot* snapshot) {
  GtkWidget* child = gtk_widget_get_first_child(widget);
  if (child == nullptr) return;
  GtkSnapshot* child_snapshot = gtk_snapshot_new();
  gtk_widget_snapshot_child(widget, child, child_snapshot);
  GskRenderNode* node = gtk_snapshot_free_to_node(child_snapshot);
  if (node == nullptr) return;
  bool replaced = false;
  GskRenderNode* shown = as_page_layer(widget)->layer.rewrite(node, replaced);
  gsk_render_node_unref(node);
  gtk_snapshot_append_node(snapshot, shown);
  gsk_render_node_unref(shown);
}

void page_layer_unrealize(GtkWidget* widget) {
  as_page_layer(widget)->layer.release();
  GTK_WIDGET_CLASS(vm_page_layer_parent_class)->unrealize(widget);
}

void page_layer_dispose(GObject* object) {
  GtkWidget* widget = GTK_WIDGET(object);
  while (GtkWidget* child = gtk_widget_get_first_child(widget)) gtk_widget_unparent(child);
  G_OBJECT_CLASS(vm_page_layer_parent_class)->dispose(object);
}

void page_layer_finalize(GObject* object) {
  VmPageLayer* self = as_page_layer(GTK_WIDGET(object));
  self->layer.release();
  self->layer.~Layer();
  G_OBJECT_CLASS(vm_page_layer_parent_class)->finalize(object);
}

}  // namespace

static void vm_page_layer_class_init(VmPageLayerClass* klass) {
  GObjectClass* object_class = G_OBJECT_CLASS(klass);
  object_class->dispose = page_layer_dispose;
  object_class->finalize = page_layer_finalize;
  GtkWidgetClass* widget_class = GTK_WIDGET_CLASS(klass);
  widget_class->snapshot = page_layer_snapshot;
  widget_class->unrealize = page_layer_unrealize;
  gtk_widget_class_set_layout_manager_type(widget_class, GTK_TYPE_BIN_LAYOUT);
}

static void vm_page_layer_init(VmPageLayer* self) {
  new (&self->layer) vm::shell::Layer{};
  self->layer.widget = GTK_WIDGET(self);
}

namespace vm::shell {

GtkWidget* page_layer_new(GtkWidget* child) {
  GtkWidget* layer = GTK_WIDGET(g_object_new(vm_page_layer_get_type(), nullptr));
  gtk_widget_set_hexpand(layer, TRUE);
  gtk_widget_set_vexpand(layer, TRUE);
  gtk_widget_set_parent(child, layer);
  return layer;
}

}  // namespace vm::shell
