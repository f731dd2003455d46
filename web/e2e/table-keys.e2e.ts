// A large folder in the table view, driven from the keyboard in the real
// program: whatever a key or the player leaves selected is a row the user can
// see, also when the list was scrolled away from it or sorted meanwhile.
import { linkSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { sleep, startApp, tempFolder, waitFor, type App } from './harness';
import { makeClips, SortingPage } from './sorting-support';

/** Clips of four durations, linked under many names; a few files no probe can read. */
const CLIPS = 240;
const BROKEN = 3;

interface Selection {
  index: number | null;
  name: string | null;
  /** The selected row lies wholly inside the list's visible part. */
  inView: boolean;
}

describe('the table of a large folder from the keyboard', () => {
  let app: App;
  let page: SortingPage;
  let folder: string;
  const total = CLIPS + BROKEN;

  const selection = () =>
    app.script<Selection>(
      `const list = document.querySelector('[data-list-area]');
       const id = list.getAttribute('aria-activedescendant');
       const row = id ? document.getElementById(id) : null;
       if (!row) return { index: id ? Number(id.slice('video-'.length)) : null, name: null, inView: false };
       const area = list.getBoundingClientRect();
       const top = area.top + list.clientTop;
       const box = row.getBoundingClientRect();
       return { index: Number(row.dataset.videoIndex), name: row.querySelector('[title]').getAttribute('title'),
                inView: box.top >= top - 1 && box.bottom <= top + list.clientHeight + 1 };`,
    );
  const scrollListTo = (fraction: number) =>
    app.script(
      `const list = document.querySelector('[data-list-area]');
       list.scrollTop = (list.scrollHeight - list.clientHeight) * arguments[0];`,
      fraction,
    );
  const waitForSelection = (what: string, test: (s: Selection) => boolean) =>
    waitFor(async () => {
      const now = await selection();
      return test(now) ? now : null;
    }, what).catch(async (error: unknown) => {
      throw new Error(`${(error as Error).message} (selection: ${JSON.stringify(await selection())})`);
    });
  /** Gives the list the keyboard focus, as a click on empty space in it would, without scrolling it. */
  const focusList = () =>
    app.script("document.querySelector('[data-list-area]').focus({ preventScroll: true })");

  beforeAll(async () => {
    folder = tempFolder('table-keys');
    const sources = tempFolder('table-keys-sources');
    const durations = ['1s.mp4', '2s.mp4', '3s.mp4', '4s.mp4'];
    durations.forEach((name, i) => makeClips(sources, [name], i + 1));
    for (let i = 0; i < CLIPS; i++) {
      linkSync(
        join(sources, durations[(i * 7) % 4]!),
        join(folder, `take ${String(i).padStart(3, '0')}.mp4`),
      );
    }
    for (let i = 0; i < BROKEN; i++) writeFileSync(join(folder, `broken ${i}.mp4`), 'not a clip');
    app = await startApp({ env: { LANG: 'en_US.UTF-8' } });
    page = new SortingPage(app);
    await page.openFolder(folder, total);
    await page.clickOn('[aria-label="Table view"]');
    await waitFor(
      () => app.script<boolean>('return document.querySelector("tbody tr[data-video-index]") !== null'),
      'the table',
    );
  });

  afterAll(async () => {
    await app?.quit();
    rmSync(folder, { recursive: true, force: true });
  });

  it('brings the selected row back into view when Home, End or an arrow keeps it selected', async () => {
    await page.clickOn('tbody tr[data-video-index="0"]');
    await waitForSelection('the first row selected', (s) => s.index === 0 && s.inView);

    // The list scrolled away (the mouse wheel), then the keys that keep the first row selected.
    for (const key of ['Home', 'Up']) {
      await scrollListTo(0.5);
      await waitForSelection('the first row out of view', (s) => s.index === 0 && !s.inView);
      await focusList();
      await page.press(key);
      await waitForSelection(`the first row in view after ${key}`, (s) => s.index === 0 && s.inView);
    }

    await page.press('End');
    await waitForSelection('the last row selected', (s) => s.index === total - 1 && s.inView);
    for (const key of ['End', 'Down']) {
      await scrollListTo(0);
      await waitForSelection('the last row out of view', (s) => s.index === total - 1 && !s.inView);
      await focusList();
      await page.press(key);
      await waitForSelection(`the last row in view after ${key}`, (s) => s.index === total - 1 && s.inView);
    }
  });

  it('shows the last clip played when the player closes on a table sorted by duration', async () => {
    await page.clickOn('thead button', 'Duration');
    // Sorted once every clip has been probed: the 1 s clips first.
    await waitFor(
      () =>
        app.script<boolean>(
          `const rows = [...document.querySelectorAll('tbody tr[data-video-index]')];
           return rows.length > 0 && rows.every((row) => row.children[2].textContent.trim() === '0:01');`,
        ),
      'the table sorted by duration',
      60_000,
    );
    // Each reject changes the number of clips, so the clips without a duration
    // are probed again; the next clip plays meanwhile. That clip is a random
    // one of those shown, so it may be a file that is no clip: the player then
    // shows that it couldn't be loaded, and it is the last clip all the same.
    for (let round = 0; round < 3; round++) {
      await page.clickOn('tbody tr[data-video-index="2"]');
      await waitForSelection('a row selected', (s) => s.index === 2);
      await page.press('Return');
      await waitFor(() => page.playerOpen(), 'the player to open');
      const played = await page.waitForClip();
      await page.press('Down');
      await page.waitForMode('open');
      await page.press('Return');
      await page.waitForToast('Video moved to reject folder.');
      const next = await page.waitForNextClip(played);
      await sleep(500);
      await page.press('Escape');
      await waitFor(async () => !(await page.playerOpen()) || null, 'the player to close');
      const shown = await waitForSelection('the last clip played in view', (s) => s.inView);
      expect(shown.name).toBe(next);
      await page.clearToasts();
      await scrollListTo(0);
    }
  });
});
