// A queue of asynchronous steps: each starts when the one before it has
// finished, whatever its outcome, so later steps still run after a failure.

export interface WriteQueue {
  /** Appends a step; resolves when that step has finished (never rejects). */
  push(step: () => Promise<void>, onError: (error: unknown) => void): Promise<void>;
}

export function createWriteQueue(): WriteQueue {
  let tail: Promise<void> = Promise.resolve();
  return {
    push(step, onError) {
      const next = tail.then(async () => {
        try {
          await step();
        } catch (error) {
          try {
            onError(error);
          } catch {
            // A failing reporter must not stop the queue.
          }
        }
      });
      tail = next;
      return next;
    },
  };
}
