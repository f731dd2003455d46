// Runs operations one after another per key: the settings queue, the per-folder
// index and log chains. An operation starts when the previous one for its key
// has settled, whatever its outcome; each caller gets its own operation's
// result or failure.

export interface KeyedChain {
  run<T>(key: string, operation: () => Promise<T>): Promise<T>;
  /** Keys with operations queued or running. */
  readonly pendingKeys: () => string[];
}

export function createKeyedChain(): KeyedChain {
  const tails = new Map<string, Promise<unknown>>();
  return {
    run<T>(key: string, operation: () => Promise<T>): Promise<T> {
      const previous = tails.get(key) ?? Promise.resolve();
      const settled = () => undefined;
      const result = previous.then(settled, settled).then(operation);
      const tail = result.then(settled, settled);
      tails.set(key, tail);
      void tail.then(() => {
        if (tails.get(key) === tail) tails.delete(key);
      });
      return result;
    },
    pendingKeys: () => [...tails.keys()],
  };
}
