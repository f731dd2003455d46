// The keys display in the real program with real X keys: a reject needs Down
// held for 800 ms (a release at 600 ms does nothing), Up, Up, Up sorts into
// the first destination; screenshots of both action displays over real
// video, in light and dark.
import { mkdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { sleep, tempFolder, waitFor, type App } from './harness';
import {
  clipsIn,
  logEntries,
  makeClips,
  shots,
  startSorting,
  type SortingPage,
  writeIndex,
  writeSettings,
} from './sorting-support';

const NAMES = ['one.mp4', 'two.mp4', 'three.mp4', 'four.mp4'];

describe('sorting from the player (keys display)', () => {
  let app: App;
  let page: SortingPage;
  let folder: string;
  let dataHome: string;
  let current: string;

  const holdBar = () =>
    app.script<string | null>(
      'return document.querySelector(\'[data-direction="down"] [data-hold-bar]\')?.style.width ?? null',
    );

  beforeAll(async () => {
    mkdirSync(shots, { recursive: true });
    folder = tempFolder('sorting-keys');
    makeClips(folder, NAMES, 8);
    writeIndex(folder, ['/Keep', '/Archive/2024']);
    dataHome = tempFolder('sorting-keys-data');
    writeSettings(dataHome, { actionDisplay: 'keys' });
    ({ app, page } = await startSorting(folder, NAMES.length, 'one.mp4', { dataHome }));
    current = 'one.mp4';
  });

  afterAll(async () => {
    await app?.quit();
    rmSync(folder, { recursive: true, force: true });
    rmSync(dataHome, { recursive: true, force: true });
  });

  it('does nothing when Down comes up at 600 ms, and rejects once after an 800 ms hold', async () => {
    await page.press('Down');
    await waitFor(async () => (await holdBar()) !== null, 'the Reject button with its hold bar');
    await page.hold('Down', 600);
    await sleep(500);
    expect(clipsIn(join(folder, 'reject'))).toEqual([]);
    expect(await holdBar()).toBe('0%');
    expect(await page.mode()).toBe('open');

    // Held well past 800 ms (with room for a busy machine's late frames): one
    // reject, and back in normal mode at once.
    await page.hold('Down', 2500);
    await page.waitForToast('Video moved to reject folder.');
    const next = await page.waitForClip(current);
    expect(clipsIn(join(folder, 'reject'))).toEqual([current]);
    expect(await page.mode()).toBe('normal');
    await waitFor(async () => logEntries(folder).length === 1 || null, 'the reject in the log');
    await sleep(500);
    expect(clipsIn(join(folder, 'reject'))).toHaveLength(1);
    expect(logEntries(folder)).toHaveLength(1);
    current = next;
  });

  it('sorts into the first destination with Up, Up, Up', async () => {
    await page.press('Up', 'Up');
    await page.waitForMode('folders');
    expect(
      await app.script<string[]>(
        'return [...document.querySelectorAll("[data-action-hints] [data-direction]")].map((b) => b.getAttribute("aria-label"))',
      ),
    ).toEqual([
      'Move to /Keep (up arrow key)',
      'Back (down arrow key)',
      'New folder (left arrow key)',
      '/Archive/2024 (right arrow key)',
    ]);
    await page.press('Up');
    await page.waitForToast('Video moved to /Keep.');
    const next = await page.waitForClip(current);
    expect(clipsIn(join(folder, 'Keep'))).toEqual([current]);
    await waitFor(async () => logEntries(folder).length === 2 || null, 'the sort in the log');
    expect(logEntries(folder)[1]).toMatchObject({ action: 'sort', message: `Sorted ${current} into /Keep` });
    current = next;
  });

  it('sorts into a nested destination, creating it', async () => {
    await page.press('Up', 'Up', 'Right', 'Up');
    await page.waitForToast('Video moved to /Archive/2024.');
    const next = await page.waitForClip(current);
    expect(clipsIn(join(folder, 'Archive', '2024'))).toEqual([current]);
    current = next;
  });

  it('leaves no button focused once the name box goes: a later Enter or Space moves nothing', async () => {
    const focusedButton = () =>
      app.script<string | null>(
        'return document.activeElement?.closest("button")?.textContent.trim() ?? null',
      );
    const nameBoxFocused = () =>
      app.script<boolean>('return document.activeElement?.hasAttribute("data-player-name-box") ?? false');
    const before = clipsIn(folder);

    // Created with Enter in the box: the card shows the new folder, and Enter, Space, Enter do nothing.
    await page.press('Up', 'Up', 'Left', 'Up');
    await waitFor(nameBoxFocused, 'the name box to take the focus');
    await page.type('Fresh');
    await page.press('Return');
    await page.waitForToast('Added Fresh.');
    await waitFor(
      async () =>
        (await app.script<string>(
          'return document.querySelector("[data-cursor-name]")?.textContent.trim()',
        )) === '/Fresh' || null,
      'the folders card on /Fresh',
    );
    expect(await focusedButton()).toBeNull();
    await page.press('Return', 'space', 'Return');

    // Left with Escape, then Down back to folders: again no button holds the focus.
    await page.press('Left', 'Left', 'Left', 'Up');
    await waitFor(nameBoxFocused, 'the name box to take the focus again');
    await page.press('Escape', 'Down');
    await page.waitForMode('folders');
    expect(await focusedButton()).toBeNull();
    await page.press('Return', 'Return');

    await sleep(800);
    expect(clipsIn(folder)).toEqual(before);
    expect(clipsIn(join(folder, 'Fresh'))).toEqual([]);
    expect(await page.playing()).toBe(join(folder, current));
    expect(await page.mode()).toBe('folders');
    await page.press('Escape');
    await page.waitForMode('normal');
  });

  it('shows the rename dialog over the "Actions" modal, where Left in up mode opens it', async () => {
    // What the user sees at the middle of the name field is the field itself, not the modal.
    const fieldOnTop = () =>
      app.script<boolean>(
        `const field = document.querySelector('[data-rename-dialog] input');
         if (!field) return false;
         const r = field.getBoundingClientRect();
         return document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2) === field;`,
      );
    // The theme button lies under the notification area.
    await page.clearToasts();
    for (const dark of [false, true]) {
      await page.setDark(dark);
      await page.press('Up', 'Left');
      await waitFor(
        () => app.script<boolean>('return !!document.querySelector("[data-rename-dialog]")'),
        'the rename dialog',
      );
      expect(await page.mode()).toBe('open');
      await waitFor(fieldOnTop, 'the name field on top');
      await sleep(400);
      await app.xScreenshot(join(shots, `sorting-keys-rename-${dark ? 'dark' : 'light'}.png`));
      if (dark) break;
      // Escape closes the dialog and leaves up mode; a second one returns to normal mode.
      await page.press('Escape');
      await waitFor(
        async () =>
          !(await app.script<boolean>('return !!document.querySelector("[data-rename-dialog]")')) || null,
        'the rename dialog to close',
      );
      expect(await page.mode()).toBe('open');
      await page.press('Escape');
      await page.waitForMode('normal');
    }
    await page.submitName('renamed in keys');
    await page.waitForRenamedFile(folder, 'renamed in keys.mp4');
    expect(await page.waitForClip()).toBe('renamed in keys.mp4');
    await waitFor(
      async () => logEntries(folder).at(-1)?.action === 'rename' || null,
      'the rename in the log',
    );
    expect(logEntries(folder).at(-1)).toMatchObject({ message: `Renamed ${current} to renamed in keys.mp4` });
    current = 'renamed in keys.mp4';
    await page.setDark(false);
  });

  it('shows both displays over the video, light and dark', async () => {
    for (const dark of [false, true]) {
      await page.setDark(dark);
      const theme = dark ? 'dark' : 'light';
      await page.press('Up', 'Up');
      await page.waitForMode('folders');
      await sleep(800);
      await app.xScreenshot(join(shots, `sorting-keys-folders-${theme}.png`));
      await page.press('Escape');
      await page.waitForMode('normal');
      await page.press('Down');
      await page.waitForMode('open');
      await sleep(800);
      await app.xScreenshot(join(shots, `sorting-keys-down-${theme}.png`));
      await page.press('Escape');
      await page.waitForMode('normal');
    }
  });
});
