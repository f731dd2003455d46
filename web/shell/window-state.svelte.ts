// Whether the window is maximised, for the maximise button's icon. It is asked
// again after every window resize event and after the page's own toggles.
import { internalToggleMaximize, isMaximized, onResized, toggleMaximize } from '../platform/window';

export const windowState = $state({ maximized: false });

/** Asks the window; a failed query leaves the state as it was. */
export async function refreshMaximized(): Promise<void> {
  try {
    windowState.maximized = await isMaximized();
  } catch {
    // keep the last known state
  }
}

/** Follows the window for as long as the returned function is not called. */
export function followWindow(): () => void {
  let stop: (() => void) | null = null;
  let gone = false;
  void refreshMaximized();
  void onResized(() => void refreshMaximized()).then((unlisten) => {
    if (gone) unlisten();
    else stop = unlisten;
  });
  return () => {
    gone = true;
    stop?.();
  };
}

// A window manager applies a toggle a moment after the call returns.
const settleDelays = [50, 250];

async function afterToggle(toggle: () => Promise<null>): Promise<void> {
  await toggle();
  for (const delay of settleDelays) setTimeout(() => void refreshMaximized(), delay);
}

/** The maximise button. */
export const toggleMaximized = () => afterToggle(toggleMaximize);

/** A double click on a drag region. */
export const toggleMaximizedFromDragRegion = () => afterToggle(internalToggleMaximize);
