// The footer's sorting actions in the real program with real clicks: a reject
// and a sort under a free name ("clip (1).mp4"), the rename dialog, and a
// sorting session that walks through every clip of the folder and ends. The
// activity log on disk follows every step; screenshots of the footer.
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { sleep, tempFolder, waitFor, type App } from './harness';
import {
  clipsIn,
  logEntries,
  makeClips,
  shots,
  startSorting,
  waitForLog,
  writeIndex,
  type SortingPage,
} from './sorting-support';

const NAMES = ['clip.mp4', 'dune.mp4', 'fern.mp4', 'glen.mp4', 'hill.mp4'];

describe('footer sorting actions', () => {
  let app: App;
  let page: SortingPage;
  let folder: string;
  let current: string;

  const footerButton = (label: string) => page.clickOn('[data-sorting-footer] button', label);
  const sessionLabel = () =>
    app.script<string>(
      'return [...document.querySelectorAll("[data-sorting-footer] > button")].at(-1).textContent.trim()',
    );

  /**
   * Return pressed after a footer action, as a user going on with the keys
   * does: it reaches no footer button (none keeps the focus), so nothing moves
   * and the same clip plays.
   */
  async function returnMovesNothing(playing: string): Promise<void> {
    const before = [clipsIn(folder), logEntries(folder).length];
    await page.press('Return', 'Return');
    await sleep(1500);
    expect([clipsIn(folder), logEntries(folder).length]).toEqual(before);
    expect(basename((await page.playing()) ?? '')).toBe(playing);
  }

  beforeAll(async () => {
    mkdirSync(shots, { recursive: true });
    folder = tempFolder('sorting-footer');
    makeClips(folder, NAMES);
    writeIndex(folder, ['/Keep']);
    mkdirSync(join(folder, 'reject'));
    writeFileSync(join(folder, 'reject', 'clip.mp4'), 'an older reject');
    ({ app, page } = await startSorting(folder, NAMES.length, 'clip.mp4'));
    current = 'clip.mp4';
  });

  afterAll(async () => {
    await app?.quit();
    rmSync(folder, { recursive: true, force: true });
  });

  it('shows the footer with the player, light and dark', async () => {
    expect(await sessionLabel()).toBe('Start sorting session');
    for (const dark of [false, true]) {
      await page.setDark(dark);
      await sleep(300);
      await app.xScreenshot(join(shots, `sorting-footer-${dark ? 'dark' : 'light'}.png`));
    }
    await page.setDark(false);
  });

  it('rejects under a free name beside an older file, logs it and opens another clip', async () => {
    await footerButton('Reject video');
    await page.waitForToast('Rejected clip.mp4');
    const next = await page.waitForClip(current);
    expect(clipsIn(join(folder, 'reject'))).toEqual(['clip (1).mp4', 'clip.mp4']);
    expect(readFileSync(join(folder, 'reject', 'clip.mp4'), 'utf8')).toBe('an older reject');
    await waitForLog(folder, 1);
    expect(logEntries(folder)[0]).toMatchObject({
      action: 'reject',
      object: 'clip.mp4',
      from: join(folder, 'clip.mp4'),
      to: join(folder, 'reject', 'clip (1).mp4'),
      message: 'Rejected clip.mp4',
      level: 'info',
    });
    await returnMovesNothing(next);
    current = next;
  });

  it('sorts into a destination from the popover, numbering a taken name', async () => {
    mkdirSync(join(folder, 'Keep'));
    writeFileSync(join(folder, 'Keep', current), 'already kept');
    await footerButton('Sort video');
    await page.clickOn('[data-bits-popover-content] button, [role="dialog"] button', 'Keep');
    await page.waitForToast(`Sorted ${current} to Keep`);
    const next = await page.waitForClip(current);
    const base = current.replace('.mp4', '');
    expect(clipsIn(join(folder, 'Keep'))).toEqual([`${base} (1).mp4`, current].sort());
    expect(readFileSync(join(folder, 'Keep', current), 'utf8')).toBe('already kept');
    await waitForLog(folder, 2);
    expect(logEntries(folder)[1]).toMatchObject({
      action: 'sort',
      object: current,
      to: join(folder, 'Keep', `${base} (1).mp4`),
      message: `Sorted ${current} to Keep`,
    });
    await returnMovesNothing(next);
    current = next;
  });

  it('renames from the footer: forbidden characters, a taken name, then a new name', async () => {
    await footerButton('Rename');
    await waitFor(
      () => app.script<boolean>('return !!document.querySelector("[data-rename-dialog]")'),
      'the rename dialog',
    );
    await page.clickOn('[data-rename-dialog] input');
    await page.submitName('what?');
    await waitFor(
      async () => (await page.renameError())?.startsWith('A name cannot contain') || null,
      'the error line',
    );
    const taken = clipsIn(folder).find((n) => n !== current)!;
    await page.submitName(taken.replace('.mp4', ''));
    await page.waitForNameTaken();
    await page.submitName('renamed in the footer');
    await page.waitForRenamedFile(folder, 'renamed in the footer.mp4');
    expect(await page.waitForClip()).toBe('renamed in the footer.mp4');
    await waitForLog(folder, 3);
    expect(logEntries(folder)[2]).toMatchObject({
      action: 'rename',
      message: `Renamed ${current} to renamed in the footer.mp4`,
    });
  });

  it('walks a sorting session through every clip and ends it', async () => {
    await page.press('Escape');
    await waitFor(async () => !(await page.playerOpen()) || null, 'the player to close');
    // The list has caught up with the folder (the renamed clip under its new name).
    await waitFor(
      async () =>
        (await app.script<number>('return document.querySelectorAll("[data-video-index]").length')) ===
          clipsIn(folder).length || null,
      'the list to show every clip left',
    );
    await footerButton('Start sorting session');
    await page.waitForClip();
    expect(await sessionLabel()).toBe('End sorting session');
    let left = clipsIn(folder).length;
    while (left > 0) {
      const playing = await page.waitForClip();
      // Each click away from the last one: two clicks on one spot within the double-click time
      // are a double click, whose second click the footer ignores.
      const { x, y } = await app.centre('[data-sorting-footer] button', 'Reject video');
      await app.click(x + (left % 2 === 0 ? 12 : -12), y);
      left -= 1;
      if (left > 0) await page.waitForClip(playing);
      await waitFor(async () => !existsSync(join(folder, playing)) || null, `${playing} to move`);
    }
    await waitFor(async () => !(await page.playerOpen()) || null, 'the player to close at the end');
    await waitFor(
      async () => (await sessionLabel()) === 'Start sorting session' || null,
      'the session to end',
    );
    expect(clipsIn(folder)).toEqual([]);
    // The older reject, the first footer reject and the three clips of the session.
    expect(clipsIn(join(folder, 'reject'))).toHaveLength(5);
  });
});
