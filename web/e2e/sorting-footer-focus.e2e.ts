// The keyboard after the footer's "Sort video" popover and the create-destination
// dialog it leads to, in the real program with real keys: Space pauses and plays
// the clip, and never reaches the popover again to sort the clip.
import { rmSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { sleep, tempFolder, waitFor, type App } from './harness';
import { clipsIn, indexFile, logEntries, makeClips, startSorting, type SortingPage } from './sorting-support';

const NAMES = ['kite.mp4', 'lake.mp4', 'moss.mp4'];

describe('the keyboard after the footer\'s "Sort video"', () => {
  let app: App;
  let page: SortingPage;
  let folder: string;

  const footerButton = (label: string) => page.clickOn('[data-sorting-footer] button', label);
  const popoverOpen = () => app.script<boolean>('return !!document.querySelector("[data-popover-content]")');
  const focusedFooterButton = () =>
    app.script<string | null>(
      'return document.activeElement?.closest("[data-sorting-footer] button")?.textContent.trim() ?? null',
    );

  /** Space twice, as a user pausing and playing again: no popover, no move, the same clip. */
  async function spaceTwiceMovesNothing(): Promise<void> {
    const before = [clipsIn(folder), logEntries(folder).length];
    const playing = await page.playing();
    await page.press('space');
    await sleep(300);
    expect(await popoverOpen()).toBe(false);
    await page.press('space');
    await sleep(1200);
    expect([clipsIn(folder), logEntries(folder).length]).toEqual(before);
    expect(await page.playing()).toBe(playing);
  }

  beforeAll(async () => {
    folder = tempFolder('sorting-footer-focus');
    makeClips(folder, NAMES);
    ({ app, page } = await startSorting(folder, NAMES.length, 'kite.mp4'));
  });

  afterAll(async () => {
    await app?.quit();
    rmSync(folder, { recursive: true, force: true });
  });

  it('adds a destination from the create dialog, and then Space only plays and pauses', async () => {
    await footerButton('Sort video');
    await page.clickOn('[data-popover-content] button', 'Create destination folder…');
    const field = '[data-create-destination-dialog] input';
    await waitFor(
      () => app.script<boolean>('return document.activeElement?.matches(arguments[0]) ?? false', field),
      'the focus in the name field',
    );
    await page.type('Keep');
    await page.press('Return');
    await waitFor(
      async () => ('/Keep' in (indexFile(folder).destinationFolders ?? {}) ? true : null),
      'the destination in the index file',
    );
    await waitFor(
      async () =>
        !(await app.script<boolean>('return !!document.querySelector("[data-create-destination-dialog]")')) ||
        null,
      'the dialog to close',
    );
    expect(await focusedFooterButton()).toBeNull();
    await spaceTwiceMovesNothing();
  });

  it('leaves the popover with Escape, and then Space only plays and pauses', async () => {
    await footerButton('Sort video');
    await waitFor(popoverOpen, 'the popover');
    await page.press('Escape');
    await waitFor(async () => !(await popoverOpen()) || null, 'the popover to close');
    expect(await page.playerOpen()).toBe(true);
    expect(await focusedFooterButton()).toBeNull();
    await spaceTwiceMovesNothing();
    expect(clipsIn(join(folder, 'Keep'))).toEqual([]);
  });
});
