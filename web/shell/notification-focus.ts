// A button of a notification (Undo) pressed with the pointer leaves the
// keyboard focus where it was. The button goes with its notification, and the
// web view does not tell the notification area that its focused element went,
// so the area never hands the focus back: it was lost to the page, and the
// clip list's keys did nothing until the next click.

const button = '[data-sonner-toaster] button';

/** Watches pointer presses on `doc`; answers the function that stops watching. */
export function keepFocusOffNotifications(doc: Document): () => void {
  const pressed = (event: MouseEvent) => {
    if (event.target instanceof Element && event.target.closest(button)) event.preventDefault();
  };
  doc.addEventListener('mousedown', pressed, { capture: true });
  return () => doc.removeEventListener('mousedown', pressed, { capture: true });
}
