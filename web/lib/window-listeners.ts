// Listeners that come and go together, registered from one list so that the
// list that removes them is always the one that added them.

/** One window listener: the event, its handler, and whether it runs in the capture phase. */
export type WindowListener = {
  [K in keyof WindowEventMap]: [type: K, handler: (event: WindowEventMap[K]) => void, capture?: boolean];
}[keyof WindowEventMap];

/** Adds the listeners to `target`; answers the function that removes them all. */
export function listenOnWindow(listeners: WindowListener[], target: Window = window): () => void {
  // Each handler takes its own event type's events, which only its own type delivers.
  const all = listeners as [string, EventListener, boolean?][];
  for (const [type, handler, capture = false] of all) target.addEventListener(type, handler, capture);
  return () => {
    for (const [type, handler, capture = false] of all) target.removeEventListener(type, handler, capture);
  };
}
