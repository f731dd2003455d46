// The page's layer on a real X display (its own Xvfb, GTK's GL renderer on
// the software rasteriser): a child that GTK gets as a cairo drawing, as the
// web view's frames are without GPU buffers, reaches the screen through the
// layer's texture the right way up, in its own colours, and see-through
// where it draws nothing.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "shell/window/page_layer.h"

namespace vm::shell {
namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 300;

struct Rgb {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
  return out << "rgb(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// The X screen's pixel at (x, y), read from a screenshot.
Rgb screen_pixel(int x, int y) {
  const std::string path = "/tmp/vm-page-layer-shot-" + std::to_string(getpid()) + ".rgb";
  const std::string command = "import -window root -depth 8 RGB:" + path + " 2>/dev/null";
  if (std::system(command.c_str()) != 0) return {-1, -1, -1};
  std::ifstream in(path, std::ios::binary);
  const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::remove(path.c_str());
  // The test's Xvfb screen is 1280 wide (xvfb_main.cpp).
  const std::size_t at = (static_cast<std::size_t>(y) * 1280 + static_cast<std::size_t>(x)) * 3;
  if (bytes.size() < at + 3) return {-1, -1, -1};
  return {bytes[at], bytes[at + 1], bytes[at + 2]};
}

void spin(int ms) {
  const gint64 until = g_get_monotonic_time() + ms * 1000;
  while (g_get_monotonic_time() < until) g_main_context_iteration(nullptr, FALSE);
}

// Opaque red over the upper half; the lower half is left empty.
void draw_upper_half_red(GtkDrawingArea*, cairo_t* cr, int width, int height, gpointer) {
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_rectangle(cr, 0, 0, width, height / 2.0);
  cairo_fill(cr);
}

bool holds_node(GskRenderNode* node, GskRenderNodeType type) {
  const GskRenderNodeType own = gsk_render_node_get_node_type(node);
  if (own == type) return true;
  switch (own) {
    case GSK_CONTAINER_NODE:
      for (guint i = 0; i < gsk_container_node_get_n_children(node); ++i) {
        if (holds_node(gsk_container_node_get_child(node, i), type)) return true;
      }
      return false;
    case GSK_TRANSFORM_NODE:
      return holds_node(gsk_transform_node_get_child(node), type);
    case GSK_CLIP_NODE:
      return holds_node(gsk_clip_node_get_child(node), type);
    default:
      return false;
  }
}

TEST(PageLayer, ShowsACairoChildThroughATextureUprightInItsColoursAndSeeThrough) {
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "window.vm-layer-test { background: rgb(0, 0, 255); }", -1);
  gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  GtkWidget* window = gtk_window_new();
  gtk_widget_add_css_class(window, "vm-layer-test");
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
  GtkWidget* area = gtk_drawing_area_new();
  gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(area), draw_upper_half_red, nullptr, nullptr);
  GtkWidget* layer = page_layer_new(area);
  gtk_window_set_child(GTK_WINDOW(window), layer);
  gtk_window_present(GTK_WINDOW(window));
  spin(1500);
  ASSERT_TRUE(gtk_widget_get_mapped(layer));

  // What the layer hands the renderer: a texture, no cairo drawing left.
  GtkSnapshot* snapshot = gtk_snapshot_new();
  GTK_WIDGET_GET_CLASS(layer)->snapshot(layer, snapshot);
  GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
  ASSERT_NE(node, nullptr);
  EXPECT_TRUE(holds_node(node, GSK_TEXTURE_NODE));
  EXPECT_FALSE(holds_node(node, GSK_CAIRO_NODE));
  gsk_render_node_unref(node);

  EXPECT_EQ(screen_pixel(kWidth / 2, kHeight / 4), (Rgb{255, 0, 0}));
  EXPECT_EQ(screen_pixel(kWidth / 2, kHeight * 3 / 4), (Rgb{0, 0, 255}));

  gtk_window_destroy(GTK_WINDOW(window));
  spin(100);
  g_object_unref(css);
}

}  // namespace
}  // namespace vm::shell
