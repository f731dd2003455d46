// The notification area holds its notifications (their timers stopped) from
// the moment the pointer comes onto it until it sees the pointer leave. When
// the element under the pointer goes away (a click on Undo removes its
// notification), the web view never tells the area that the pointer left: its
// leave event goes nowhere. The notifications then stayed up for good, and
// every later one piled up behind them. A pointer move seen outside the area
// after one inside it now tells the area the pointer has left.

import { notificationArea as area } from './notification-area';

/** Watches the pointer on `doc`; answers the function that stops watching. */
export function watchNotificationLeave(doc: Document): () => void {
  let inside = false;
  const moved = (event: MouseEvent) => {
    const target = event.target;
    if (target instanceof Element && target.closest(area)) {
      inside = true;
      return;
    }
    if (!inside) return;
    inside = false;
    for (const list of doc.querySelectorAll(area))
      list.dispatchEvent(new MouseEvent('mouseleave', { clientX: event.clientX, clientY: event.clientY }));
  };
  doc.addEventListener('mousemove', moved, { capture: true, passive: true });
  return () => doc.removeEventListener('mousemove', moved, { capture: true });
}
