// A button of a notification (Undo) goes with its notification, and the web
// view does not tell the notification area that its focused element went, so
// the area never hands the focus back: it was lost to the page, and the clip
// list's keys did nothing until the next click.
// - Pressed with the pointer, the button leaves the keyboard focus where it was.
// - Reached with the keyboard (Alt+T, then Tab) and pressed with Enter or Space,
//   the button hands the focus back to where it was before the keyboard came
//   into the area, as the area does when it sees the focus leave; so does
//   Escape pressed in the area.

import { notificationArea as area } from './notification-area';

const button = `${area} button`;
// WebKit draws the ring of an element focused by a script only when asked to;
// the keyboard brought the focus here, so its ring shows where it lands.
const withRing: FocusOptions & { focusVisible: boolean } = { preventScroll: true, focusVisible: true };

/** Watches pointer presses and focus on `doc`; answers the function that stops watching. */
export function keepFocusOffNotifications(doc: Document): () => void {
  let before: HTMLElement | null = null;

  const pressedWithPointer = (event: MouseEvent) => {
    if (event.target instanceof Element && event.target.closest(button)) event.preventDefault();
  };
  const focused = (event: FocusEvent) => {
    const from = event.relatedTarget;
    if (!(event.target instanceof Element) || !event.target.closest(area)) return;
    if (from instanceof Element && from.closest(area)) return;
    before = from instanceof HTMLElement ? from : null;
  };
  // The button pressed while the keyboard was on the notifications, seen
  // before its action runs (which may take it out of the page at once).
  let pressedByKeyboard: Element | null = null;
  const clicking = (event: MouseEvent) => {
    const target = event.target instanceof Element ? event.target.closest(button) : null;
    pressedByKeyboard = target && doc.activeElement?.closest(area) ? target : null;
  };
  const handBack = () => {
    const back = before;
    before = null;
    if (back?.isConnected && !back.closest('[inert]')) back.focus(withRing);
  };
  // Bubbling, after the button's own action: a notification that stays (its
  // action said so) keeps the focus on its button, and focus that the action
  // moved elsewhere stays there.
  const clicked = (event: MouseEvent) => {
    const pressed = pressedByKeyboard;
    pressedByKeyboard = null;
    if (!pressed || !(event.target instanceof Node) || !pressed.contains(event.target)) return;
    if (event.defaultPrevented) return;
    const now = doc.activeElement;
    if (now && now !== doc.body && !now.closest(area)) return;
    handBack();
  };
  // Escape leaves the notifications for where the keyboard came from (the
  // area itself only folds its notifications together).
  const keyDown = (event: KeyboardEvent) => {
    if (event.key !== 'Escape' || !(event.target instanceof Element) || !event.target.closest(area)) return;
    handBack();
  };
  doc.addEventListener('mousedown', pressedWithPointer, { capture: true });
  doc.addEventListener('focusin', focused, { capture: true });
  doc.addEventListener('click', clicking, { capture: true });
  doc.addEventListener('click', clicked);
  doc.addEventListener('keydown', keyDown, { capture: true });
  return () => {
    doc.removeEventListener('mousedown', pressedWithPointer, { capture: true });
    doc.removeEventListener('focusin', focused, { capture: true });
    doc.removeEventListener('click', clicking, { capture: true });
    doc.removeEventListener('click', clicked);
    doc.removeEventListener('keydown', keyDown, { capture: true });
  };
}
