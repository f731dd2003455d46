// Running a callback in a task of its own, after the tasks already queued
// (input and rendering that are due come first).

/** Runs `callback` in a new task (a message to itself, not a timer: fake timers don't hold it, and nothing clamps it). */
export function nextTask(callback: () => void): void {
  if (typeof MessageChannel === 'undefined') {
    setTimeout(callback, 0);
    return;
  }
  const channel = new MessageChannel();
  channel.port1.onmessage = () => {
    channel.port1.close();
    callback();
  };
  channel.port2.postMessage(null);
}

/** Resolves in a new task. */
export const yieldTask = (): Promise<void> => new Promise((resolve) => nextTask(resolve));
