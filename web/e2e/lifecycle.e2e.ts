// Closing the window ends the process with 0; a restart on the same folders works.
import { rmSync } from 'node:fs';
import { afterAll, describe, expect, it } from 'vitest';
import { startApp, tempFolder } from './harness';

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
});
