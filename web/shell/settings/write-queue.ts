// The settings' one write queue: each step starts when the one before it has
// finished, whatever its outcome, so later steps still run after a failure.
import { createKeyedChain } from '../../lib/write-chain';

export interface WriteQueue {
  /** Appends a step; resolves when that step has finished (never rejects). */
  push(step: () => Promise<void>, onError: (error: unknown) => void): Promise<void>;
}

export function createWriteQueue(): WriteQueue {
  const chain = createKeyedChain();
  return {
    push(step, onError) {
      return chain.run('settings', step).catch((error: unknown) => {
        try {
          onError(error);
        } catch {
          // A failing reporter must not stop the queue.
        }
      });
    },
  };
}
