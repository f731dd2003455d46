// Closing the window ends the process with 0, at once even while helper
// programs hang, as does a request to end from outside (SIGTERM, SIGINT,
// SIGHUP); a restart on the same folders works.
import { readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { programOnDisplay, startApp, tempFolder, waitFor } from './harness';

/** The numbers of the processes listed in `file`, one a line. */
function pidsIn(file: string): number[] {
  try {
    return readFileSync(file, 'utf8').split('\n').filter(Boolean).map(Number);
  } catch {
    return [];
  }
}

function alive(pid: number): boolean {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

describe('lifecycle', () => {
  const dataHome = tempFolder('data');
  const cacheHome = tempFolder('cache');
  afterAll(() => {
    rmSync(dataHome, { recursive: true, force: true });
    rmSync(cacheHome, { recursive: true, force: true });
  });

  it('exits with 0 when the window closes and starts again on the same folders', async () => {
    const first = await startApp({ dataHome, cacheHome });
    try {
      expect(first.exitStatus()).toBeNull();
      await first.post('plugin:window|close', { label: 'main' });
      expect(await first.waitForExit()).toBe(0);
    } finally {
      await first.quit();
    }
    // WebKit keeps the web storage of a WebDriver session ephemeral, so what the
    // page stored cannot be read back here; the restart itself must work.
    const second = await startApp({ dataHome, cacheHome });
    try {
      expect(await second.invoke('plugin:app|name')).toBe('velmarinth');
    } finally {
      await second.quit();
    }
  });

  it.each([
    ['the window closes', null],
    ['SIGTERM comes', 'SIGTERM'],
    ['SIGINT comes', 'SIGINT'],
    ['SIGHUP comes', 'SIGHUP'],
  ] as const)(
    'ends hanging ffprobe runs and their children, and exits with 0, when %s while probes run',
    async (_, signal) => {
      // An ffprobe that never ends (a stalled network mount), found first on PATH;
      // a wrapper script's child as well as the script itself.
      const bin = tempFolder('ffprobe');
      const pids = join(bin, 'pids');
      writeFileSync(
        join(bin, 'ffprobe'),
        `#!/bin/sh\necho $$ >> '${pids}'\nsleep 1000 &\necho $! >> '${pids}'\nwait\n`,
        {
          mode: 0o755,
        },
      );
      const clip = join(bin, 'clip.mp4');
      writeFileSync(clip, 'not a clip');
      const app = await startApp({ env: { PATH: `${bin}:${process.env.PATH ?? ''}` } });
      try {
        await app.script(
          `const handler = window.webkit.messageHandlers[window.__velmarinth.handler];
         for (let i = 0; i < 10; i++)
           handler.postMessage(JSON.stringify({ cmd: 'probe_media_ffprobe', args: { path: arguments[0] } })).catch(() => undefined);`,
          clip,
        );
        await waitFor(async () => (pidsIn(pids).length >= 4 ? true : null), 'ffprobe to start');
        const closing = Date.now();
        if (signal) process.kill(programOnDisplay(app.display), signal);
        else await app.post('plugin:window|close', { label: 'main' });
        expect(await app.waitForExit(15000)).toBe(0);
        console.log(`exit ${Date.now() - closing} ms after the close was posted`);
        await waitFor(
          async () => (pidsIn(pids).every((pid) => !alive(pid)) ? true : null),
          'every ffprobe to end',
        );
      } finally {
        await app.quit();
        rmSync(bin, { recursive: true, force: true });
      }
    },
  );
});
