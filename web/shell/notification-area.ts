// The notification area (its element carries `data-sonner-toaster`), and the
// keys that belong to it once the keyboard is there (Alt+T, then Tab).

export const notificationArea = '[data-sonner-toaster]';

// Enter and Space press the focused notification's button (Undo); Escape
// leaves the area.
const ownKeys = new Set(['Enter', ' ', 'Escape']);

/** A key pressed on the notification area that the area itself answers. */
export function keyForNotifications(event: Event): boolean {
  if (!(event instanceof KeyboardEvent) || !ownKeys.has(event.key)) return false;
  return event.target instanceof Element && event.target.closest(notificationArea) !== null;
}
