// Gathers changes that arrive one by one (each in its own task: bridge answers,
// image loads) and applies them together in a task of their own, so that a
// burst of a hundred answers costs one write instead of a hundred. Every
// caller's promise resolves once its change has been applied.
import { nextTask } from './next-task';

export interface UpdateBatch<K, V> {
  /** Adds changes (merged into earlier pending ones of the same key); resolves once they are applied. */
  add(changes: ReadonlyMap<K, V>): Promise<void>;
}

/**
 * `merge` combines a pending change with a newer one of the same key; `apply`
 * receives every pending change at once. The callers' promises resolve even
 * when `apply` throws (the error is reported as the task's own).
 */
export function createUpdateBatch<K, V>(
  merge: (earlier: V, later: V) => V,
  apply: (changes: ReadonlyMap<K, V>) => void,
): UpdateBatch<K, V> {
  let pending: Map<K, V> | null = null;
  let applied: Promise<void> | null = null;
  return {
    add(changes) {
      if (changes.size === 0) return applied ?? Promise.resolve();
      if (pending === null || applied === null) {
        const batch = new Map<K, V>();
        pending = batch;
        applied = new Promise<void>((resolve) =>
          nextTask(() => {
            pending = null;
            applied = null;
            try {
              apply(batch);
            } finally {
              resolve();
            }
          }),
        );
      }
      for (const [key, value] of changes) {
        const earlier = pending.get(key);
        pending.set(key, earlier === undefined ? value : merge(earlier, value));
      }
      return applied;
    },
  };
}
