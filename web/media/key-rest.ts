// A thumbnail grab builds its media pipeline on the page's one thread (~25 ms
// a grab where video is decoded in software). With an arrow key held down a
// grab started at every key, and the moves fell a second and more behind the
// keys. New grabs wait while a key is held and until the keys have rested a
// moment; none is dropped for it, and the grabs already running go on.

/** How long after the last key press or release new grabs wait. */
export const keyRestMs = 150;
/**
 * How long a key held without repeating keeps grabs waiting: longer than the
 * pause before a held key starts to repeat, so that a lost release (the focus
 * gone elsewhere meanwhile) holds nothing for long.
 */
export const heldKeyMs = 1000;

export interface KeyRest {
  /** Follows the window's keys until the answered stop is called. */
  follow(target: Window): () => void;
  /** Resolves once no key is held and none has been pressed or released for `keyRestMs`. */
  untilRest(): Promise<void>;
}

export function createKeyRest(now: () => number = () => performance.now()): KeyRest {
  const held = new Set<string>();
  let lastPress = -Infinity;
  let lastEvent = -Infinity;
  const restsAt = () => Math.max(lastEvent + keyRestMs, held.size > 0 ? lastPress + heldKeyMs : -Infinity);
  /** The waits under way; a release can bring their end closer. */
  const sleepers = new Set<() => void>();
  const wakeSleepers = () => {
    for (const wake of [...sleepers]) wake();
  };
  return {
    follow(target) {
      const down = (event: KeyboardEvent) => {
        held.add(event.code);
        lastPress = lastEvent = now();
      };
      const up = (event: KeyboardEvent) => {
        held.delete(event.code);
        lastEvent = now();
        wakeSleepers();
      };
      const forget = () => {
        held.clear();
        wakeSleepers();
      };
      target.addEventListener('keydown', down, true);
      target.addEventListener('keyup', up, true);
      target.addEventListener('blur', forget);
      return () => {
        target.removeEventListener('keydown', down, true);
        target.removeEventListener('keyup', up, true);
        target.removeEventListener('blur', forget);
        forget();
      };
    },
    async untilRest() {
      for (;;) {
        const wait = restsAt() - now();
        if (wait <= 0) return;
        await new Promise<void>((resolve) => {
          const wake = () => {
            clearTimeout(timer);
            sleepers.delete(wake);
            resolve();
          };
          const timer = setTimeout(wake, wait);
          sleepers.add(wake);
        });
      }
    },
  };
}
