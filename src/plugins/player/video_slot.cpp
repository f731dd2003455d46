/*
 * Attaches the video widget to a slot widget and detaches it again, choosing the GTK call by the
 * container's type, since each container kind has its own add and remove functions.
 */
#include "plugins/player/video_slot.h"

#include <gtk/gtk.h>

namespace vm::player {

bool put_in_slot(GtkWidget* slot, GtkWidget* child) {
  // A null argument or a slot of any other type returns false without touching either widget.
  if (slot == nullptr || child == nullptr) return false;
  if (GTK_IS_BOX(slot)) {
    gtk_box_append(GTK_BOX(slot), child);
  } else if (GTK_IS_OVERLAY(slot)) {
    // As an overlay child it stays under anything already there.
    if (gtk_overlay_get_child(GTK_OVERLAY(slot)) == nullptr)
      gtk_overlay_set_child(GTK_OVERLAY(slot), child);
    else
      gtk_overlay_add_overlay(GTK_OVERLAY(slot), child);
  } else if (GTK_IS_FRAME(slot)) {
    gtk_frame_set_child(GTK_FRAME(slot), child);
  } else if (GTK_IS_WINDOW(slot)) {
    gtk_window_set_child(GTK_WINDOW(slot), child);
  } else if (GTK_IS_REVEALER(slot)) {
    gtk_revealer_set_child(GTK_REVEALER(slot), child);
  } else {
    return false;
  }
  return true;
}

void take_from_slot(GtkWidget* child) {
  // A child without a parent is left as it is.
  GtkWidget* parent = child != nullptr ? gtk_widget_get_parent(child) : nullptr;
  if (parent == nullptr) return;
  if (GTK_IS_BOX(parent)) {
    gtk_box_remove(GTK_BOX(parent), child);
  } else if (GTK_IS_OVERLAY(parent)) {
    // An overlay's main child and its extra overlays are removed by different calls, so the
    // child's role is checked first.
    if (gtk_overlay_get_child(GTK_OVERLAY(parent)) == child)
      gtk_overlay_set_child(GTK_OVERLAY(parent), nullptr);
    else
      gtk_overlay_remove_overlay(GTK_OVERLAY(parent), child);
  } else if (GTK_IS_FRAME(parent)) {
    gtk_frame_set_child(GTK_FRAME(parent), nullptr);
  } else if (GTK_IS_WINDOW(parent)) {
    gtk_window_set_child(GTK_WINDOW(parent), nullptr);
  } else if (GTK_IS_REVEALER(parent)) {
    gtk_revealer_set_child(GTK_REVEALER(parent), nullptr);
  } else {
    // Any other parent gets the generic unparent.
    gtk_widget_unparent(child);
  }
}

}  // namespace vm::player
