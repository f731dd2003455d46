// Sorting from the player in the real program with real X keys, in the list
// display (the default): reject with Undo, sort into a destination, a
// destination created from the player, the refusals that keep both files,
// and the rename dialog, whose keys never reach the player. The index file
// and the activity log on disk are checked at every step.
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { sleep, tempFolder, waitFor, type App } from './harness';
import {
  clipsIn,
  indexFile,
  logEntries,
  makeClips,
  shots,
  startSorting,
  waitForLog,
  type SortingPage,
} from './sorting-support';

const NAMES = ['alpha.mp4', 'bravo.mp4', 'charlie.mp4', 'delta.mp4', 'echo.mp4', 'foxtrot.mp4'];

describe('sorting from the player (list display)', () => {
  let app: App;
  let page: SortingPage;
  let folder: string;
  let current: string;

  beforeAll(async () => {
    mkdirSync(shots, { recursive: true });
    folder = tempFolder('sorting');
    makeClips(folder, NAMES);
    ({ app, page } = await startSorting(folder, NAMES.length, 'alpha.mp4'));
    current = 'alpha.mp4';
  });

  afterAll(async () => {
    await app?.quit();
    rmSync(folder, { recursive: true, force: true });
  });

  it('rejects with Down then Enter into "reject", plays the next clip, and Undo brings it back after the player closed', async () => {
    await page.press('Down');
    await page.waitForMode('open');
    expect(await page.listItems()).toEqual({
      labels: ['Sort', 'Rename', 'Send to Editor', 'Reject'],
      selected: 'Reject',
    });
    await page.press('Return');
    await page.waitForToast('Video moved to reject folder.');
    await page.hoverToast('Video moved to reject folder.');
    const next = await page.waitForClip(current);
    expect(next).not.toBe(current);
    expect(await page.mode()).toBe('normal');
    expect(clipsIn(join(folder, 'reject'))).toEqual([current]);
    expect(existsSync(join(folder, current))).toBe(false);
    await waitForLog(folder, 1);
    expect(logEntries(folder)[0]).toMatchObject({
      action: 'reject',
      object: current,
      from: join(folder, current),
      to: join(folder, 'reject', current),
      message: `Rejected ${current}`,
      level: 'info',
    });

    await page.press('Escape');
    await waitFor(async () => !(await page.playerOpen()) || null, 'the player to close');
    await page.clickToastAction('Video moved to reject folder.', 'Undo');
    await page.waitForToast('Video restored.');
    // The Undo went with its notification; the keyboard stays with the list.
    await page.press('Home');
    await waitFor(
      () =>
        app.script<boolean>(
          `const list = document.querySelector('[data-list-area]');
           return document.activeElement === list && list.getAttribute('aria-activedescendant') === 'video-0';`,
        ),
      'Home to select the first clip',
    );
    expect(existsSync(join(folder, current))).toBe(true);
    expect(clipsIn(join(folder, 'reject'))).toEqual([]);
    await waitForLog(folder, 2);
    expect(logEntries(folder)[1]).toMatchObject({
      action: 'restore',
      object: current,
      from: join(folder, 'reject', current),
      to: join(folder, current),
      message: `Restored ${current}`,
    });
    // The restored clip is listed again, and plays.
    await page.play(current);
  });

  it('creates a destination from the player, and says so when it already exists', async () => {
    await page.press('Up');
    await page.waitForMode('open');
    await page.press('Return'); // "Sort"
    await page.waitForMode('folders');
    expect((await page.listItems()).labels).toEqual(['New folder…']);
    await page.press('Return');
    await page.waitForMode('newFolder');
    await waitFor(
      () =>
        app.script<boolean>('return document.activeElement?.hasAttribute("data-player-name-box") ?? false'),
      'the name box to take the focus',
    );
    await page.type('  /Keep ');
    await page.press('Return');
    await page.waitForToast('Added Keep.');
    await page.waitForMode('folders');
    expect(await page.listItems()).toEqual({
      labels: ['Move to /Keep', 'New folder…'],
      selected: 'Move to /Keep',
    });
    expect(indexFile(folder).destinationFolders).toEqual({ '/Keep': {} });
    expect(existsSync(join(folder, 'Keep'))).toBe(false);
    await waitForLog(folder, 3);
    expect(logEntries(folder)[2]).toMatchObject({
      action: 'connect',
      object: 'Keep',
      message: 'Connected destination folder Keep',
    });

    await page.press('Down', 'Return'); // "New folder…"
    await page.waitForMode('newFolder');
    await page.type('Keep');
    await page.press('Return', 'Return');
    await page.waitForToast('Keep already exists.');
    expect(indexFile(folder).destinationFolders).toEqual({ '/Keep': {} });
    expect(logEntries(folder)).toHaveLength(3);
    // Escape leaves the box; a second Escape returns to normal mode.
    await page.press('Escape');
    expect(await page.mode()).toBe('newFolder');
    await page.press('Escape');
    await page.waitForMode('normal');
  });

  it('sorts with Up, Enter ("Sort"), Enter ("Move to /Keep")', async () => {
    await page.press('Up', 'Return');
    await page.waitForMode('folders');
    await page.press('Return');
    await page.waitForToast('Video moved to /Keep.');
    const next = await page.waitForClip(current);
    expect(clipsIn(join(folder, 'Keep'))).toEqual([current]);
    await waitForLog(folder, 4);
    expect(logEntries(folder)[3]).toMatchObject({
      action: 'sort',
      object: current,
      from: join(folder, current),
      to: join(folder, 'Keep', current),
      message: `Sorted ${current} into /Keep`,
    });
    current = next;
  });

  it('refuses a reject onto a name already in "reject"; both files stay', async () => {
    writeFileSync(join(folder, 'reject', current), 'an older file');
    await page.press('Down', 'Return');
    await page.waitForToast(
      'Failed to move video to reject folder: A file with that name already exists in the destination folder',
    );
    expect(readFileSync(join(folder, 'reject', current), 'utf8')).toBe('an older file');
    expect(existsSync(join(folder, current))).toBe(true);
    expect(await page.waitForClip()).toBe(current);
    expect(await page.mode()).toBe('normal');
    expect(logEntries(folder)).toHaveLength(4);
    rmSync(join(folder, 'reject', current));
  });

  it('refuses an Undo onto a name that has appeared since; both files stay', async () => {
    const rejected = current;
    await page.press('Down', 'Return');
    await page.hoverToast('Video moved to reject folder.');
    current = await page.waitForClip(rejected);
    await waitForLog(folder, 5);
    writeFileSync(join(folder, rejected), 'a new file');
    await page.clickToastAction('Video moved to reject folder.', 'Undo');
    await page.waitForToast(
      'Failed to restore video: A file with that name already exists in the original folder',
    );
    expect(readFileSync(join(folder, rejected), 'utf8')).toBe('a new file');
    expect(clipsIn(join(folder, 'reject'))).toContain(rejected);
    expect(logEntries(folder)).toHaveLength(5);
    rmSync(join(folder, rejected));
  });

  it('renames from the player; keys typed in the dialog never reach the player', async () => {
    await page.press('Up', 'Down', 'Return'); // "Rename"
    await waitFor(
      () => app.script<boolean>('return !!document.querySelector("[data-rename-dialog]")'),
      'the rename dialog',
    );
    await page.waitForMode('normal');
    const field = '[data-rename-dialog] input';
    await page.clickOn(field);
    await page.submitName('bad:name');
    await waitFor(async () => (await page.renameError()) ?? null, 'the error line');
    expect(await page.renameError()).toBe(
      'A name cannot contain any of these characters: \\ / : * ? " < > |',
    );

    // Arrows, Enter and Space typed in the dialog: no mode, no move, the same clip.
    const before = clipsIn(folder);
    await page.press('Down', 'Down', 'Return', 'Up', 'Up', 'Left', 'Right', 'space');
    await page.hold('Down', 1200);
    await sleep(300);
    expect(await page.mode()).toBe('normal');
    expect(clipsIn(folder)).toEqual(before);
    expect(await page.waitForClip()).toBe(current);

    const taken = NAMES.find((n) => n !== current && before.includes(n))!;
    await page.submitName(taken.replace('.mp4', ''));
    await page.waitForNameTaken();

    await page.submitName('renamed from the player');
    await page.waitForRenamedFile(folder, 'renamed from the player.mp4');
    expect(clipsIn(folder)).not.toContain(current);
    expect(await page.waitForClip()).toBe('renamed from the player.mp4');
    await waitForLog(folder, 6);
    expect(logEntries(folder)[5]).toMatchObject({
      action: 'rename',
      object: 'renamed from the player.mp4',
      from: join(folder, current),
      to: join(folder, 'renamed from the player.mp4'),
      message: `Renamed ${current} to renamed from the player.mp4`,
    });
    current = 'renamed from the player.mp4';
  });

  it('shows the list display over the video, light and dark', async () => {
    // The theme button lies under the notification area.
    await page.clearToasts();
    for (const dark of [false, true]) {
      const theme = dark ? 'dark' : 'light';
      await page.setDark(dark);
      await page.press('Down');
      await page.waitForMode('open');
      await sleep(800);
      await app.xScreenshot(join(shots, `sorting-list-down-${theme}.png`));
      await page.press('Left', 'Up', 'Return');
      await page.waitForMode('folders');
      await sleep(800);
      await app.xScreenshot(join(shots, `sorting-list-folders-${theme}.png`));
      await page.press('Escape');
      await page.waitForMode('normal');
    }
  });

  it('lets the notifications go after an Undo clicked while another shows', async () => {
    await page.clearToasts();
    for (let i = 0; i < 2; i++) {
      await page.press('Down', 'Return');
      current = await page.waitForNextClip(current);
      await sleep(500);
    }
    // The Undo's notification goes from under the pointer; the other stays.
    await page.clickToastAction('Video moved to reject folder.', 'Undo');
    await sleep(800);
    await app.xdotool('mousemove', '5', '700');
    await waitFor(async () => (await page.toasts()).length === 0 || null, 'the notifications to go', 30000);
  });

  it('gives the keyboard back to the list after an Undo pressed with Enter', async () => {
    await page.clearToasts();
    await page.press('Down');
    await page.waitForMode('open');
    await page.press('Return');
    await page.waitForToast('Video moved to reject folder.');
    await page.waitForNextClip(current);
    await page.press('Escape');
    await waitFor(async () => !(await page.playerOpen()) || null, 'the player to close');
    const listFocused = () =>
      app.script<boolean>('return document.activeElement === document.querySelector("[data-list-area]")');
    // The keyboard on the list (the theme button clicked before may hold it).
    await waitFor(async () => {
      await page.clickOn('[data-video-index="1"]');
      await sleep(200);
      return listFocused();
    }, 'the list to take the focus');

    // Alt+T takes the keyboard into the notifications, Tab on to the Undo button.
    await page.focusToastButton('Undo');
    await page.press('Return');
    await page.waitForToast('Video restored.');
    await waitFor(async () => existsSync(join(folder, current)) || null, 'the clip back in the folder');
    await waitFor(listFocused, 'the focus back on the list');
    await page.press('Home');
    await waitFor(
      () =>
        app.script<boolean>(
          'return document.querySelector("[data-list-area]").getAttribute("aria-activedescendant") === "video-0"',
        ),
      'Home to select the first clip',
    );
  });

  it("leaves Enter pressed on a notification's Undo to it while the player shows its actions", async () => {
    await page.clearToasts();
    await page.play(current);
    await page.press('Down', 'Return');
    await page.waitForToast('Video moved to reject folder.');
    // The pointer on the notification holds it up while the keys get there.
    await page.hoverToast('Video moved to reject folder.');
    const rejected = current;
    const next = await page.waitForNextClip(rejected);
    // The actions shown again, "Reject" selected: Enter here would reject the clip.
    await page.press('Down');
    await page.waitForMode('open');
    await page.focusToastButton('Undo');
    await page.press('Return');
    await page.waitForToast('Video restored.');
    await waitFor(async () => existsSync(join(folder, rejected)) || null, 'the clip back in the folder');
    await sleep(500);
    expect(existsSync(join(folder, next))).toBe(true);
    expect(clipsIn(join(folder, 'reject'))).not.toContain(next);
    expect(await page.playerOpen()).toBe(true);
    expect(await page.mode()).toBe('open');
    current = next;
  });

  it('leaves the notifications for the list on Escape, without an Undo', async () => {
    await page.press('Escape');
    await page.waitForMode('normal');
    await page.clearToasts();
    await page.press('Down', 'Return');
    await page.waitForToast('Video moved to reject folder.');
    await page.hoverToast('Video moved to reject folder.');
    const rejected = current;
    current = await page.waitForNextClip(rejected);
    await page.press('Escape');
    await waitFor(async () => !(await page.playerOpen()) || null, 'the player to close');
    const listFocused = () =>
      app.script<boolean>('return document.activeElement === document.querySelector("[data-list-area]")');
    await waitFor(listFocused, 'the list to take the focus');
    await page.focusToastButton();
    await page.press('Escape');
    await waitFor(listFocused, 'the focus back on the list');
    expect(clipsIn(join(folder, 'reject'))).toContain(rejected);
    expect(await page.playerOpen()).toBe(false);
  });
});
