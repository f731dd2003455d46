// Sorting as fast as the keys go: real X keys sent in one burst, rejects and
// sorts mixed, with no wait for the page between them. Whatever the page
// takes or drops, every clip ends in exactly one place, each move is logged
// once, and the list, the index file and the player agree with the disk.
import { existsSync, rmSync } from 'node:fs';
import { basename, join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { sleep, tempFolder, waitFor, type App } from './harness';
import {
  clipsIn,
  indexFile,
  logEntries,
  makeClips,
  startSorting,
  writeIndex,
  type SortingPage,
} from './sorting-support';

const NAMES = Array.from({ length: 14 }, (_, i) => `clip-${String(i + 1).padStart(2, '0')}.mp4`);

describe('sorting in a burst of keys', () => {
  let app: App;
  let page: SortingPage;
  let folder: string;

  beforeAll(async () => {
    folder = tempFolder('burst');
    makeClips(folder, NAMES, 2);
    writeIndex(folder, ['/Keep']);
    ({ app, page } = await startSorting(folder, NAMES.length, NAMES[0]!));
  });

  afterAll(async () => {
    await app?.quit();
    rmSync(folder, { recursive: true, force: true });
  });

  /** The page's listed clip count ("n of n" beside the search box). */
  const listedCount = () =>
    app.script<number>(
      `const m = /^(\\d+) of \\1$/.exec(document.querySelector('[data-video-count]')?.textContent.trim() ?? '');
       return m ? Number(m[1]) : -1;`,
    );

  it('moves every clip at most once, logs each move once, and leaves list, index and player in step', async () => {
    // Reject (Down, Enter) and sort into /Keep (Up, Enter on "Sort", Enter on "Move to /Keep"), again and again.
    const burst: string[] = [];
    for (let round = 0; round < 6; round++) burst.push('Down', 'Return', 'Up', 'Return', 'Return');
    await app.xdotool('key', '--delay', '15', ...burst);

    // Let the moves, the next clips and the watcher settle.
    let last = '';
    await waitFor(
      async () => {
        await sleep(1500);
        const now = JSON.stringify([
          clipsIn(folder),
          clipsIn(join(folder, 'reject')),
          clipsIn(join(folder, 'Keep')),
          logEntries(folder).length,
          await listedCount(),
        ]);
        const steady = now === last;
        last = now;
        return steady || null;
      },
      'the folder to settle',
      60000,
    );

    const left = clipsIn(folder);
    const rejected = clipsIn(join(folder, 'reject'));
    const kept = clipsIn(join(folder, 'Keep'));
    // No file lost or doubled.
    expect([...left, ...rejected, ...kept].sort()).toEqual(NAMES);
    expect(rejected.length + kept.length).toBeGreaterThan(1);

    // One log entry per move, each naming where the file is now. The log's
    // writes queue behind the moves and can still be on their way when the
    // files have stopped changing (seen on a machine under a load of 20).
    const logged = () => logEntries(folder).filter((e) => e.action === 'reject' || e.action === 'sort');
    await waitFor(
      async () => logged().length >= rejected.length + kept.length || null,
      'a log entry for every move',
      30000,
    ).catch(() => undefined);
    const moves = logged();
    expect(moves.map((e) => e.to).sort()).toEqual(
      [...rejected.map((n) => join(folder, 'reject', n)), ...kept.map((n) => join(folder, 'Keep', n))].sort(),
    );
    for (const move of moves) expect(existsSync(move.from!)).toBe(false);

    // The list and the index file count what is on disk.
    expect(await listedCount()).toBe(left.length);
    await waitFor(
      async () => indexFile(folder).totalVideos === left.length || null,
      'the index file to count the clips left',
    );

    // Nothing failed on the way: no move of a clip that had gone, no load of a missing file.
    expect((await page.toasts()).filter((t) => /^(Failed|mpv:)/.test(t))).toEqual([]);

    // The player shows a clip that is still there, and the selection is that clip.
    if (await page.playerOpen()) {
      const playing = await page.waitForClip();
      expect(left).toContain(playing);
      const selected = await app.script<string | null>(
        `const id = document.querySelector('[data-list-area]')?.getAttribute('aria-activedescendant');
         return id ? document.getElementById(id)?.querySelector('[title]')?.getAttribute('title') ?? null : null;`,
      );
      expect(selected).toBe(basename(playing));
    }
  });
});
