// The footer's "Sort video" with more destinations than the window has room
// for: the list stays inside the window and scrolls, so that the first
// destination and the last are both chosen with a real click.
import { mkdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { sleep, tempFolder, waitFor, type App } from './harness';
import { clipsIn, makeClips, shots, startSorting, writeIndex, type SortingPage } from './sorting-support';

const NAMES = ['clip.mp4', 'dune.mp4', 'fern.mp4'];
const DESTINATIONS = Array.from({ length: 40 }, (_, i) => `Dest ${String(i + 1).padStart(2, '0')}`);
const items = '[data-popover-content] button';

describe('"Sort video" with many destinations', () => {
  let app: App;
  let page: SortingPage;
  let folder: string;

  beforeAll(async () => {
    mkdirSync(shots, { recursive: true });
    folder = tempFolder('sorting-footer-many');
    makeClips(folder, NAMES);
    writeIndex(
      folder,
      DESTINATIONS.map((name) => `/${name}`),
    );
    ({ app, page } = await startSorting(folder, NAMES.length, 'clip.mp4'));
  });

  afterAll(async () => {
    await app?.quit();
    rmSync(folder, { recursive: true, force: true });
  });

  /** Opens the popover and answers where its list lies, and the window's height. */
  async function openSortList(): Promise<{ top: number; bottom: number; height: number }> {
    await page.clickOn('[data-sorting-footer] button', 'Sort video');
    await waitFor(
      async () => (await app.script<number>(`return document.querySelectorAll('${items}').length`)) > 0,
      'the destinations',
    );
    return app.script(
      `const r = document.querySelector('[data-popover-content]').getBoundingClientRect();
       return { top: r.top, bottom: r.bottom, height: innerHeight };`,
    );
  }

  it('keeps the list inside the window and sorts into its first and its last destination', async () => {
    for (const [index, name] of [
      [0, DESTINATIONS[0]!],
      [DESTINATIONS.length - 1, DESTINATIONS.at(-1)!],
    ] as const) {
      const playing = (await page.clipInSidebar())!;
      const box = await openSortList();
      expect(box.top).toBeGreaterThanOrEqual(0);
      expect(box.bottom).toBeLessThanOrEqual(box.height);
      if (index === 0) {
        await sleep(400); // the popover fades in
        await app.xScreenshot(join(shots, 'sorting-footer-many.png'));
      }
      await page.clickOn(items, name);
      await page.waitForToast(`Sorted ${playing} to ${name}`);
      expect(clipsIn(join(folder, name))).toEqual([playing]);
      await page.waitForClip(playing);
    }
  });
});
