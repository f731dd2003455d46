// Where the keyboard works, the focus ring shows where it went.
//
// WebKit draws the ring of an element that a script focuses only when the
// script asks for it, or when the last focus change before was not a click:
// a popover opened with the pointer and closed with Escape handed the focus
// back to its button without a ring, and so did every other focus move the
// page makes after a key once the pointer had placed the focus before. While
// the last input was a key rather than the pointer, a script's focus asks for
// the ring; after a pointer press it does not, and a caller that says either
// way is obeyed.
//
// Focusing the element that already holds the focus changes nothing in
// WebKit (no ring, no events), so the ring is asked for with the focus itself.

type RingOptions = FocusOptions & { focusVisible?: boolean };

/** Keys that only change another key: holding one is no use of the keyboard yet. */
const modifiers = new Set([
  'Shift',
  'Control',
  'Alt',
  'AltGraph',
  'Meta',
  'Super',
  'Hyper',
  'OS',
  'CapsLock',
]);

/**
 * Makes every script focus in `win` ask for the ring while the last input was a
 * key; answers the function that undoes it.
 */
export function ringScriptFocusAfterKeys(win: Window & typeof globalThis): () => void {
  let keyboard = false;
  const keyDown = (event: KeyboardEvent) => {
    if (!modifiers.has(event.key)) keyboard = true;
  };
  const pointerDown = () => {
    keyboard = false;
  };
  const prototype = win.HTMLElement.prototype;
  const focus = prototype.focus;
  prototype.focus = function (this: HTMLElement, options?: RingOptions): void {
    if (!keyboard || options?.focusVisible !== undefined) return focus.call(this, options);
    focus.call(this, { ...options, focusVisible: true } satisfies RingOptions);
  };
  win.addEventListener('keydown', keyDown, { capture: true });
  win.addEventListener('pointerdown', pointerDown, { capture: true });
  win.addEventListener('mousedown', pointerDown, { capture: true });
  return () => {
    prototype.focus = focus;
    win.removeEventListener('keydown', keyDown, { capture: true });
    win.removeEventListener('pointerdown', pointerDown, { capture: true });
    win.removeEventListener('mousedown', pointerDown, { capture: true });
  };
}
