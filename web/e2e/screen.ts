// Reading the X screen, for tests of what libmpv draws under the page
// (WebDriver's screenshots leave the native video out).
import { execFileSync } from 'node:child_process';
import { waitFor, type App } from './harness';

export type Rgb = [number, number, number];

/** The colour of one pixel of a screenshot file. */
export function pixel(file: string, x: number, y: number): Rgb {
  const bytes = execFileSync('convert', [
    file,
    '-crop',
    `1x1+${Math.round(x)}+${Math.round(y)}`,
    '-depth',
    '8',
    'rgb:-',
  ]);
  return [bytes[0] ?? 0, bytes[1] ?? 0, bytes[2] ?? 0];
}

/** Retakes the X screenshot into `file` until `check` holds on it. */
export function screenShows(app: App, file: string, check: () => boolean, what: string, timeoutMs: number) {
  return waitFor(
    async () => {
      await app.xScreenshot(file);
      return check();
    },
    what,
    timeoutMs,
  );
}
