// Sorting into destinations outside and below the opened folder, in the real
// program: the player's list display and the footer move clips into the
// folder of a "file://" key (made again after it was deleted) and into a
// nested one (made with its parents), and a read-only destination refuses
// both moves with the clip left in place. The clips are compared byte for
// byte, and the index file and the activity log on disk must hold exactly
// the bytes of their formats. Last, a folder open in a second tab takes a
// clip as a destination and shows it when its tab is selected.
import { createHash } from 'node:crypto';
import { existsSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { indexFileMembers, makeReadOnly, tempFolder, waitFor, type App } from './harness';
import { clipsIn, makeClips, startSorting, type LogEntry, type SortingPage } from './sorting-support';

const NAMES = ['c1.mp4', 'c2.mp4', 'c3.mp4', 'c4.mp4'];

const entryMembers = ['timestamp', 'action', 'object', 'from', 'to', 'message', 'level'];

const checksum = (file: string) => createHash('sha256').update(readFileSync(file)).digest('hex');

/** The log's entries, once its bytes are checked: one compact JSON object a line, members in order, each line ended. */
function logLines(folder: string): LogEntry[] {
  const path = join(folder, '.velmarinth.log');
  if (!existsSync(path)) return [];
  const text = readFileSync(path, 'utf8');
  const entries = text
    .split('\n')
    .filter(Boolean)
    .map((line) => JSON.parse(line) as LogEntry);
  expect(text).toBe(entries.map((entry) => `${JSON.stringify(entry)}\n`).join(''));
  for (const entry of entries) {
    expect(Object.keys(entry)).toEqual(entryMembers.filter((member) => member in entry));
  }
  return entries;
}

describe('sorting into destinations outside and below the folder', () => {
  let app: App;
  let page: SortingPage;
  let folder: string;
  let outside: string;
  let second: string;
  let current: string;
  const sums = new Map<string, string>();

  beforeAll(async () => {
    folder = tempFolder('sorting-outside');
    outside = tempFolder('sorting-outside-dest');
    second = tempFolder('sorting-outside-tab');
    makeClips(folder, NAMES, 2);
    makeClips(second, ['s1.mp4'], 2);
    for (const name of NAMES) sums.set(name, checksum(join(folder, name)));
    writeFileSync(
      join(folder, '.velmarinth.derur'),
      JSON.stringify(
        { destinationFolders: { '/a/b': {}, [`file://${outside}`]: {}, [`file://${second}`]: {} } },
        null,
        2,
      ),
    );
    ({ app, page } = await startSorting(folder, NAMES.length, 'c1.mp4'));
    current = 'c1.mp4';
  });

  afterAll(async () => {
    if (existsSync(outside)) makeReadOnly(outside, false);
    await app?.quit();
    for (const dir of [folder, outside, second]) rmSync(dir, { recursive: true, force: true });
  });

  it('the player moves a clip into a folder outside, making it again after it was deleted', async () => {
    rmSync(outside, { recursive: true });
    await page.press('Up', 'Return');
    await page.waitForMode('folders');
    expect((await page.listItems()).labels).toEqual([
      'Move to /a/b',
      `Move to ${outside}`,
      `Move to ${second}`,
      'New folder…',
    ]);
    await page.press('Down', 'Return');
    await page.waitForToast(`Video moved to ${outside}.`);
    const next = await page.waitForClip(current);
    expect(clipsIn(outside)).toEqual([current]);
    expect(checksum(join(outside, current))).toBe(sums.get(current));
    await waitFor(async () => logLines(folder).length === 1 || null, 'the sort in the log');
    expect(logLines(folder)[0]).toEqual({
      timestamp: expect.any(Number),
      action: 'sort',
      object: current,
      from: join(folder, current),
      to: join(outside, current),
      message: `Sorted ${current} into ${outside}`,
      level: 'info',
    });
    current = next;
  });

  it('the footer moves a clip into a nested destination, making its parents', async () => {
    await page.clickOn('[data-sorting-footer] button', 'Sort video');
    await page.clickOn('[data-popover-content] button', 'b');
    await page.waitForToast(`Sorted ${current} to b`);
    const next = await page.waitForClip(current);
    expect(clipsIn(join(folder, 'a', 'b'))).toEqual([current]);
    expect(checksum(join(folder, 'a', 'b', current))).toBe(sums.get(current));
    await waitFor(async () => logLines(folder).length === 2 || null, 'the sort in the log');
    expect(logLines(folder)[1]).toEqual({
      timestamp: expect.any(Number),
      action: 'sort',
      object: current,
      from: join(folder, current),
      to: join(folder, 'a', 'b', current),
      message: `Sorted ${current} to b`,
      level: 'info',
    });
    current = next;
  });

  it('a read-only destination refuses the footer and the player; the clip stays and plays on', async () => {
    makeReadOnly(outside, true);
    const name = outside.slice(outside.lastIndexOf('/') + 1);
    await page.clickOn('[data-sorting-footer] button', 'Sort video');
    await page.clickOn('[data-popover-content] button', name);
    await page.waitForToast(`Failed to sort ${current}`);
    // The player opens on the same clip again.
    await waitFor(async () => (await page.playing())?.endsWith(`/${current}`) || null, 'the clip again');
    await page.waitForClip();

    await page.press('Up', 'Return');
    await page.waitForMode('folders');
    await page.press('Down', 'Return');
    const refusal = await waitFor(
      async () =>
        (await page.toasts()).find((text) => text.startsWith(`Failed to move video to ${outside}: `)) ?? null,
      'the player to refuse the move',
    );
    expect(refusal).toMatch(/^Failed to move video to .*: Failed to move file: .* \(os error (1|13)\)$/);
    expect(await page.mode()).toBe('folders');
    expect(clipsIn(outside)).toEqual(['c1.mp4']);
    expect(checksum(join(folder, current))).toBe(sums.get(current));
    expect(logLines(folder)).toHaveLength(2);
    makeReadOnly(outside, false);
    await page.press('Escape');
    await page.waitForMode('normal');
  });

  it('keeps the index file in its indented form, with the counts and the destinations in stored order', async () => {
    const path = join(folder, '.velmarinth.derur');
    const record = await waitFor(async () => {
      const stored = JSON.parse(readFileSync(path, 'utf8')) as Record<string, unknown>;
      return stored.totalVideos === 2 && stored.totalFolders === 1 ? stored : null;
    }, 'the counts after two moves');
    expect(readFileSync(path, 'utf8')).toBe(JSON.stringify(record, null, 2));
    expect(Object.keys(record)).toEqual(indexFileMembers);
    expect(record).toMatchObject({
      version: 1,
      rejectDirectory: '/reject',
    });
    expect(Object.keys(record.destinationFolders as object)).toEqual([
      '/a/b',
      `file://${outside}`,
      `file://${second}`,
    ]);
  });

  it('sorts into a folder open in another tab, which lists the clip and counts it', async () => {
    await page.press('Escape');
    await waitFor(async () => !(await page.playerOpen()) || null, 'the player to close');
    await page.clickOn('[role="tab"][aria-label="Home"]');
    await page.openFolder(second, 1);
    await page.clickOn('[role="tab"]', basename(folder));
    await page.play(current);
    await page.clickOn('[data-sorting-footer] button', 'Sort video');
    await page.clickOn('[data-popover-content] button', basename(second));
    await page.waitForToast(`Sorted ${current} to ${basename(second)}`);
    expect(checksum(join(second, current))).toBe(sums.get(current));
    await page.press('Escape');
    await page.clickOn('[role="tab"]', basename(second));
    await waitFor(
      () =>
        page.app.script<boolean>(
          `return document.querySelector('[data-video-count]')?.textContent.trim() === '2 of 2' &&
             !!document.querySelector('[data-video-index] [title="${current}"]')`,
        ),
      'the second tab to list the clip',
    );
    await waitFor(
      async () =>
        JSON.parse(readFileSync(join(second, '.velmarinth.derur'), 'utf8')).totalVideos === 2 || null,
      "the second folder's index to count it",
    );
  });
});
