// The layer that holds the web view in the window and hands its frames to
// GTK's renderer as one long-lived texture.
//
// Where the web process has no GPU buffers to share, it draws each frame into
// shared memory and gives GTK a cairo drawing of it. GTK's GL renderer cannot
// draw that directly: on every frame it replays the drawing into two fresh
// images and uploads the result into a fresh texture, which the software GL
// clears first. On a machine that pays for every new page of memory, that is
// most of what the window's thread does while the page animates. This layer
// replays the drawing once and copies it into a texture it keeps for the
// window's life; the renderer then draws that texture as it is.
#pragma once

typedef struct _GtkWidget GtkWidget;  // NOLINT

namespace vm::shell {

/**
 * A widget that shows `child` at its own size and position, passing it every
 * event, its focus and its size requests, and draws the child's frames
 * through one texture when GTK renders with OpenGL. Otherwise (another
 * renderer, or no OpenGL context) it draws the child as GTK would.
 */
GtkWidget* page_layer_new(GtkWidget* child);

}  // namespace vm::shell
