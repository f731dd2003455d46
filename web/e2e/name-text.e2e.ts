// Clip names whose letters are hard to order or match, in the real program:
// the table's name sort on a system in the "C" locale, and searches typed
// with real X keys for names stored with combining accents or with a Greek
// word in capitals (whose last sigma is a final one in small letters).
import { copyFileSync, mkdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { makeTestClip } from './clips';
import { sleep, startApp, tempFolder, waitFor, type App } from './harness';
import { typeFolderPath } from './home-tab';

const NAMES = ['Zebra.mp4', 'beach.mp4', 'apple.mp4', 'Beach.mp4', 'Cafe\u0301 decomposed.mp4', 'ΟΔΟΣ 1.mp4'];

describe('names in the folder view', () => {
  let app: App;
  let folder: string;

  const shownNames = () =>
    app.script<string[]>(
      `return [...document.querySelectorAll('[data-list-area] [data-video-index]')]
         .sort((a, b) => a.dataset.videoIndex - b.dataset.videoIndex)
         .map((e) => e.querySelector('[title]').getAttribute('title'))`,
    );
  const count = () =>
    app.script<string | null>("return document.querySelector('[data-video-count]')?.textContent ?? null");

  beforeAll(async () => {
    folder = tempFolder('name-text');
    const clip = join(folder, 'source', 'clip.mp4');
    mkdirSync(join(folder, 'source'));
    makeTestClip(clip, 1, 0, '160x90');
    mkdirSync(join(folder, 'clips'));
    for (const name of NAMES) copyFileSync(clip, join(folder, 'clips', name));
    rmSync(join(folder, 'source'), { recursive: true });
    // The "C" locale: the web view's own default locale is then US English in its POSIX variant.
    app = await startApp({ env: { LANG: 'C.UTF-8', LC_ALL: 'C.UTF-8' } });
    await typeFolderPath(app, join(folder, 'clips'));
    await app.key('Return');
    await waitFor(async () => (await shownNames()).length === NAMES.length, 'the grid', 20000);
  });

  afterAll(async () => {
    await app?.quit();
    rmSync(folder, { recursive: true, force: true });
  });

  it('sorts the table by name without letter case, ties in listing order', async () => {
    await app.clickOn('[aria-label="Table view"]');
    await waitFor(
      () => app.script<boolean>("return !!document.querySelector('table tbody tr[data-video-index]')"),
      'the table',
    );
    const listing = await shownNames();
    const beaches = listing.filter((name) => name.toLowerCase() === 'beach.mp4');
    await app.clickOn('thead button', 'Name');
    const ascending = ['apple.mp4', ...beaches, 'Cafe\u0301 decomposed.mp4', 'Zebra.mp4', 'ΟΔΟΣ 1.mp4'];
    await waitFor(
      async () => JSON.stringify(await shownNames()) === JSON.stringify(ascending),
      'the names in order',
    ).catch(async (error: Error) => {
      throw new Error(`${error.message}: ${JSON.stringify(await shownNames())}`);
    });
    await sleep(400);
    await app.clickOn('thead button', 'Name↑');
    const descending = ['ΟΔΟΣ 1.mp4', 'Zebra.mp4', 'Cafe\u0301 decomposed.mp4', ...beaches, 'apple.mp4'];
    await waitFor(
      async () => JSON.stringify(await shownNames()) === JSON.stringify(descending),
      'the names in reverse order',
    );
  });

  it.each<[string, string[], string]>([
    [
      'the accented letter of a name stored with a combining accent',
      ['c', 'a', 'f', 'eacute'],
      'Cafe\u0301 decomposed.mp4',
    ],
    [
      'a word of a Greek name in capitals, typed in small letters',
      ['Greek_omicron', 'Greek_delta', 'Greek_omicron', 'Greek_sigma'],
      'ΟΔΟΣ 1.mp4',
    ],
  ])('finds a clip by %s', async (_, keys, found) => {
    await app.key('ctrl+f');
    await waitFor(
      () =>
        app.script<boolean>(
          "return document.activeElement?.getAttribute('aria-label') === 'Search videos by name'",
        ),
      'the search box focused',
    );
    await app.xdotool('key', '--delay', '30', ...keys);
    await waitFor(
      () =>
        app.script<boolean>(
          'return document.querySelector(\'input[aria-label="Search videos by name"]\').value.length === arguments[0]',
          keys.length,
        ),
      'the typed search',
    );
    // The search applies a moment after the last key.
    await sleep(500);
    await waitFor(
      async () => (await count()) === `1 of ${NAMES.length}`,
      `the count 1 of ${NAMES.length}`,
    ).catch(async (error: Error) => {
      throw new Error(`${error.message}: ${await count()} ${JSON.stringify(await shownNames())}`);
    });
    expect(await shownNames()).toEqual([found]);
    await app.key('Escape');
    await waitFor(async () => (await shownNames()).length === NAMES.length, 'the search cleared');
  });
});
