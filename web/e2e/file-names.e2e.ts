// Clips whose names are not UTF-8 (Latin-1 names from an old drive) in the
// real program: each is listed as a clip of its own, gets its thumbnail, plays
// in the player, and a reject and its Undo move exactly that file. The page
// holds such a name as text, each byte that is not part of a character being
// the escape character U+EF00 + byte; the native side turns the text back
// into the same bytes.
import { readdirSync, renameSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { hashString } from '../media/thumbnails';
import { startApp, tempFolder, waitFor, type App } from './harness';
import { logEntries, makeClips, SortingPage, waitForLog } from './sorting-support';

/** The bytes a name's text stands for: each escape character its byte, the rest UTF-8. */
function nameBytes(text: string): Buffer {
  const parts: Buffer[] = [];
  for (const char of text) {
    const code = char.codePointAt(0)!;
    parts.push(code >= 0xef80 && code <= 0xefff ? Buffer.from([code - 0xef00]) : Buffer.from(char, 'utf8'));
  }
  return Buffer.concat(parts);
}

/**
 * The names in a folder, as bytes written in hex (Node would read them lossily
 * as text); the program's own files (".velmarinth.…") left out.
 */
function namesOnDisk(folder: string): string[] {
  return readdirSync(folder, { encoding: 'buffer' })
    .filter((name) => name[0] !== 0x2e)
    .map((name) => name.toString('hex'))
    .sort();
}

const hex = (name: string | Buffer) => (typeof name === 'string' ? Buffer.from(name) : name).toString('hex');

const E9 = Buffer.from('caf\xe9.mp4', 'latin1'); // café.mp4 in Latin-1
const E8 = Buffer.from('caf\xe8.mp4', 'latin1'); // cafè.mp4
const E9_TEXT = 'caf\uefe9.mp4';
const E8_TEXT = 'caf\uefe8.mp4';

describe('clips whose names are not UTF-8', () => {
  let app: App;
  let page: SortingPage;
  let folder: string;

  beforeAll(async () => {
    folder = tempFolder('names');
    makeClips(folder, ['e9.mp4', 'e8.mp4', 'normal.mp4']);
    renameSync(join(folder, 'e9.mp4'), Buffer.concat([Buffer.from(folder + '/'), E9]));
    renameSync(join(folder, 'e8.mp4'), Buffer.concat([Buffer.from(folder + '/'), E8]));
    app = await startApp({ env: { LANG: 'en_US.UTF-8' } });
    page = new SortingPage(app);
    await page.openFolder(folder, 3);
  });

  afterAll(async () => {
    await app?.quit();
    rmSync(folder, { recursive: true, force: true });
  });

  it('lists three distinct clips, each with its own thumbnail', async () => {
    interface Card {
      title: string;
      thumb: string | null;
      drawn: boolean;
      failed: boolean;
    }
    const cards = await waitFor(
      async () => {
        const now = await app.script<Card[]>(
          `return [...document.querySelectorAll('[data-list-area] [data-video-index]')].map((card) => {
             const img = card.querySelector('[data-thumbnail-card] img[alt]:not([alt=""])');
             return {
               title: card.querySelector('[title]').getAttribute('title'),
               thumb: img?.getAttribute('src') ?? null,
               drawn: !!img && img.complete && img.naturalWidth > 0,
               failed: card.querySelector('[data-thumbnail-card]').textContent.includes("Couldn't generate thumbnail"),
             };
           });`,
        );
        return now.length === 3 && now.every((card) => card.drawn || card.failed) ? now : null;
      },
      'three cards with their thumbnails',
      60_000,
    );
    // Tooltips show names as the screen does; each clip has the thumbnail of its own path.
    expect(cards.map((card) => card.title).sort()).toEqual(['caf\ufffd.mp4', 'caf\ufffd.mp4', 'normal.mp4']);
    for (const card of cards) expect(card.failed, card.title).toBe(false);
    for (const name of [E8_TEXT, E9_TEXT, 'normal.mp4']) {
      const own = `${hashString(join(folder, name))}.jpg`;
      expect(
        cards.filter((card) => card.thumb?.includes(own)),
        name,
      ).toHaveLength(1);
    }
    // On screen each escaped byte shows as U+FFFD, as file managers show such names.
    const shown = await app.script<string>("return document.querySelector('[data-list-area]').innerText");
    expect(shown).not.toMatch(/[\uef80-\uefff]/);
    expect(shown.match(/caf\ufffd/g)).toHaveLength(2);
    expect(hex(nameBytes(E9_TEXT))).toBe(hex(E9));
  });

  it('plays one in the player, and a reject and its Undo move exactly that file', async () => {
    // Both odd names show alike: the card is the one with this clip's own thumbnail.
    await page.play(E9_TEXT, `[data-video-index]:has(img[src*="${hashString(join(folder, E9_TEXT))}.jpg"])`);
    // libmpv plays the file with the Latin-1 name: its path, read back, is the text of those bytes.
    const playing = await page.playing();
    expect(playing).toBe(join(folder, E9_TEXT));
    expect(hex(nameBytes(playing!))).toBe(hex(Buffer.concat([Buffer.from(folder + '/'), E9])));
    expect(await app.script<boolean>('return !!document.querySelector("[data-player-error]")')).toBe(false);

    const before = namesOnDisk(folder);
    await page.press('Down');
    await page.waitForMode('open');
    await page.press('Return');
    await page.waitForToast('Video moved to reject folder.');
    await page.hoverToast('Video moved to reject folder.');
    expect(namesOnDisk(join(folder, 'reject'))).toEqual([hex(E9)]);
    expect(namesOnDisk(folder)).toEqual(
      before
        .filter((name) => name !== hex(E9))
        .concat(hex('reject'))
        .sort(),
    );
    expect(namesOnDisk(folder)).toContain(hex(E8));
    await waitForLog(folder, 1);
    expect(logEntries(folder)[0]).toMatchObject({
      action: 'reject',
      object: E9_TEXT,
      from: join(folder, E9_TEXT),
      to: join(folder, 'reject', E9_TEXT),
    });

    await page.press('Escape');
    await waitFor(async () => !(await page.playerOpen()) || null, 'the player to close');
    await page.clickToastAction('Video moved to reject folder.', 'Undo');
    await page.waitForToast('Video restored.');
    expect(namesOnDisk(join(folder, 'reject'))).toEqual([]);
    expect(namesOnDisk(folder)).toEqual(before.concat(hex('reject')).sort());
    await waitForLog(folder, 2);
    expect(logEntries(folder)[1]).toMatchObject({
      action: 'restore',
      object: E9_TEXT,
      to: join(folder, E9_TEXT),
    });
  });
});
