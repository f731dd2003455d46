// Work over a long list cut into slices of a few milliseconds, each in a task
// of its own, so that key presses and frames get their turn in between.
import { yieldTask } from './next-task';

/** How long one slice may run before it hands the event loop back. */
export const sliceBudgetMs = 8;

/** Items done between two looks at the clock. */
const itemsPerClockLook = 64;

/**
 * Calls `visit` for indexes 0 … `length()` − 1 in slices of about `budgetMs`;
 * after each slice `sliceDone` runs (and is waited for), then the next slice
 * starts in a new task. `length` is read anew for every slice, as the list
 * may change meanwhile; `stop` answering true ends the walk before a slice.
 */
export async function walkInSlices(
  length: () => number,
  visit: (index: number) => void,
  options: {
    sliceDone?: () => void | Promise<void>;
    stop?: () => boolean;
    budgetMs?: number;
    now?: () => number;
  } = {},
): Promise<void> {
  const { sliceDone, stop, budgetMs = sliceBudgetMs, now = () => performance.now() } = options;
  let index = 0;
  for (;;) {
    if (stop?.()) return;
    const end = length();
    const deadline = now() + budgetMs;
    let sinceLook = 0;
    while (index < end) {
      visit(index++);
      if (++sinceLook === itemsPerClockLook) {
        sinceLook = 0;
        if (now() >= deadline) break;
      }
    }
    await sliceDone?.();
    if (index >= length()) return;
    await yieldTask();
  }
}
