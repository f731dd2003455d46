// Putting the video area into the window's slot under the web view, and
// taking it out again. Main thread only.
#pragma once

typedef struct _GtkWidget GtkWidget;  // NOLINT: same declaration as GTK's

namespace vm::player {

// Adds `child` to `slot` (a GtkBox, GtkOverlay, GtkFrame or any single-child
// container GTK offers); false when the slot is of no known kind.
bool put_in_slot(GtkWidget* slot, GtkWidget* child);

// Removes `child` from whatever parent holds it (unrealizing it).
void take_from_slot(GtkWidget* child);

}  // namespace vm::player
